#pragma once
// The splash shown while the data module is created and the database connected.
#include <QDialog>
#include <QLabel>

namespace vx::app {

class TFrmHeadBand : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHeadBand(QWidget* parent = nullptr);
    void setStatus(const QString& text);
    // Repaints and lets pending window messages through once.
    void refresh();

    QLabel* Image3;
    QLabel* Label2;
    QLabel* Image1;
    QLabel* LblInfo;
    QLabel* LblStatus;
    QLabel* lblVer;
};

}  // namespace vx::app
