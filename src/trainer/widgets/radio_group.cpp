#include "trainer/widgets/radio_group.h"

#include <QRadioButton>
#include <algorithm>

// Builds one radio button per caption and keeps the selection itself: each click goes through
// setItemIndex, which checks exactly the selected button and emits clicked only when the index
// changes.
RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent) : QGroupBox(title, parent)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Without auto-exclusion a click on the checked button unchecks it; setItemIndex then
        // checks it again.
        button->setAutoExclusive(false);
        button->setToolTip(items[i]);   // a narrow group may cut the caption off
        connect(button, &QRadioButton::clicked, this, [this, i] { setItemIndex(static_cast<int>(i)); });
        items_.append(button);
    }
}

void RadioGroup::setItemIndex(int index)
{
    // -1 stays none, and 9 with 4 items becomes 3; with no items both bounds are -1, so any index
    // becomes -1.
    index = std::clamp(index, -1, count() - 1);
    for (int i = 0; i < count(); ++i)
        items_[i]->setChecked(i == index);
    // The buttons are set before this early return, so a click on the selected item leaves it
    // checked.
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    emit clicked();
}

// Items share the height below the title evenly, as one column.
void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    if (items_.isEmpty())
        return;
    const int top = fontMetrics().height() + 2;
    // Example: height 100 and a font height of 14 give top 16 and, for 4 items, step (100 - 16 -
    // 4) / 4 = 20.
    const int step = (height() - top - 4) / count();
    for (int i = 0; i < count(); ++i)
        items_[i]->setGeometry(4, top + i * step, width() - 6, step);
}
