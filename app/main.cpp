// Vornex Doc entry point.
#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    vx::app::TApplication app(argc, argv);
    return vx::app::runApplication();
}
