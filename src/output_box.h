// The box that shows what a child printed: a message box's icon, title and OK button
// around an OutputView, so that gcc's carets stand under their columns, tables line up,
// and the text can be selected and copied, whatever its length.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QDialogButtonBox;
class QLabel;
class OutputView;

class OutputBox : public QDialog {
    Q_OBJECT
public:
    // Made without its icon, button and view, which the first showing adds: the icon and
    // button come from the icon theme, whose first lookup costs over a megabyte at its
    // peak, and the view's fixed-width font would add to the editor's idle peak.
    // Its kind, information or error (QMessageBox::Critical), is what a screen reader
    // is told from the start: information, or an alert.
    explicit OutputBox(QMessageBox::Icon kind, QWidget *parent = nullptr);

    // Shows the text, modal, until OK, Return, Escape or the close control; then forgets
    // it, so a box kept for the next showing holds no output.
    void show_text(const QString &title, const QString &text);

    QMessageBox::Icon icon() const { return icon_; }
    bool is_alert() const { return icon_ == QMessageBox::Critical; }
    OutputView *view() const { return view_; }

private:
    void make_view();
    void give_icon_and_button();
    void fit_to_text();

    QLabel *icon_label_;        // the kind's icon, left of the text
    OutputView *view_ = nullptr;  // the text, from the first showing on
    QDialogButtonBox *buttons_; // OK alone
    QMessageBox::Icon icon_;    // its kind's icon, shown from the first showing on
};
