// How a screen reader reads an OutputView: as read-only text, like Qt's own text widgets,
// whose every question about a part of the text costs time for that part alone.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

class OutputView;

class OutputViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit OutputViewAccessible(OutputView *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    using QAccessibleWidget::text;
    QAccessible::State state() const override;

    // The text, in UTF-16 offsets as everywhere in Qt.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                         int *startOffset, int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // The one selection and the caret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    // Where the text is on the screen.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

private:
    OutputView *view() const;
};

// The box around the view: an alert for an error, a dialog for information, as Qt's
// message boxes of those kinds are announced.
class OutputBox;
class OutputBoxAccessible : public QAccessibleWidget {
public:
    explicit OutputBoxAccessible(OutputBox *box);
    QAccessible::Role role() const override;
};

// Lets Qt's accessibility ask for the interfaces above for every OutputView and
// OutputBox; once is enough.
void install_output_view_accessibility();
