#pragma once

#include <QList>
#include <QWidget>
#include <array>

class DataSource;
class QToolButton;

// A bar of buttons that move and change a table through its DataSource: first, prior, next,
// last, insert, delete, edit, post and cancel. Buttons are enabled by the table's state and
// position (moves while browsing away from that end, post and cancel while editing); all are
// disabled while the table is closed. Each button is a QToolButton named after its kind
// ("nbFirst" ... "nbCancel") with the glyph "nav_first" ... "nav_cancel".
//
// Delete asks "Да изтрия ли записа?" first unless confirmDelete is off. A button whose action
// fails shows the error in the error box; `clicked` is emitted only after an action that
// completed.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };
    static constexpr int kButtonCount = 9;

    explicit DBNavigator(QWidget* parent = nullptr);

    DataSource* dataSource() const { return source_; }
    void setDataSource(DataSource* source);

    // The buttons shown, in the fixed order above; the others are hidden.
    void setVisibleButtons(const QList<Button>& buttons);

    bool confirmDelete = true;

    QToolButton* button(Button b) const { return buttons_[static_cast<size_t>(b)]; }

    // Carries out the action of `b` on the table, as a click does, and emits `clicked`.
    // Throws what the table operation throws; does nothing without an open table.
    void doAction(Button b);

signals:
    void clicked(DBNavigator::Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onButtonClicked(Button b);
    void updateButtons();
    void layoutButtons();

    DataSource* source_ = nullptr;
    std::array<QToolButton*, kButtonCount> buttons_{};
};
