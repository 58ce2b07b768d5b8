#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

// A titled group of radio items, one of which is selected by its index. Selecting another item,
// by a click or by setItemIndex, emits `clicked`; selecting the item that is selected already
// emits nothing.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const { return itemIndex_; }
    // Selects item `index` (-1: none); an index past the last item selects the last.
    void setItemIndex(int index);

    QRadioButton* item(int index) const { return items_.value(index); }
    int count() const { return static_cast<int>(items_.size()); }

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRadioButton*> items_;
    int itemIndex_ = -1;
};
