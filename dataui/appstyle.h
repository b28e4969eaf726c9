#pragma once
// The platform's style, with the one picture of its own that the main window
// makes at once (the menu bar's and the tool bar's overflow arrow) read as PNG
// directly: asked for it, Qt finds the reader by opening every image plugin
// installed first.
#include <QProxyStyle>

namespace vx::dataui {

class AppStyle : public QProxyStyle {
public:
    AppStyle() = default;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes AppStyle the application's style unless it is already.
void useAppStyle();

}  // namespace vx::dataui
