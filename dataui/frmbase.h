#pragma once
// Base of the small dialog windows: a white header band with a picture and a
// bold title, and a bottom band with "Закрыть" (Esc).
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx::dataui {

class TFrmBase : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBase(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Button1;
    QAction* actClose;

protected:
    // The window's own controls go here.
    QWidget* body() const { return body_; }
    // The bottom band: a stretch, then Button1; buttons go before or after the stretch.
    QHBoxLayout* bottomBar() const { return bottomBar_; }
    void showEvent(QShowEvent* e) override;
    virtual void actCloseExecute();

private:
    QWidget* body_;
    QHBoxLayout* bottomBar_;
    bool centred_ = false;
};

}  // namespace vx::dataui
