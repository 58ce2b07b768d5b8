/*
 * Builds the navigator's nine tool buttons from a fixed table of names, glyphs and hints, and
 * turns each click into one operation on the bound DataSource's table. A button's enum value is
 * its index into both that table and buttons_, so both must follow the enum order. Every
 * notification from the data source reruns updateButtons, which enables the buttons from the
 * table's state and position. layoutButtons spreads the visible buttons over the width on resize
 * or when the shown set changes.
 */
#include "trainer/widgets/db_navigator.h"

#include <QMessageBox>
#include <QToolButton>

#include "engine/access/table.h"
#include "trainer/message_box.h"
#include "trainer/widgets/data_source.h"
#include "trainer/widgets/glyphs.h"

namespace {

struct ButtonLook {
    const char* objectName;
    const char* glyphName;
    const char* hint;
};

// Indexed by Button, so the entries must follow the enum: First at 0 through Cancel at 8.
constexpr std::array<ButtonLook, DBNavigator::kButtonCount> kLooks{{
    {"nbFirst", "nav_first", "Първи запис"},
    {"nbPrior", "nav_prior", "Предишен запис"},
    {"nbNext", "nav_next", "Следващ запис"},
    {"nbLast", "nav_last", "Последен запис"},
    {"nbInsert", "nav_insert", "Добави запис"},
    {"nbDelete", "nav_delete", "Изтрий записа"},
    {"nbEdit", "nav_edit", "Редактирай записа"},
    {"nbPost", "nav_post", "Запиши промените"},
    {"nbCancel", "nav_cancel", "Откажи промените"},
}};

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonLook& look = kLooks[static_cast<size_t>(i)];
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(look.objectName));
        b->setIcon(glyph(QString::fromLatin1(look.glyphName)));
        b->setToolTip(QString::fromUtf8(look.hint));
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
        // i is captured by value, so each button reports its own kind.
        connect(b, &QToolButton::clicked, this, [this, i] { onButtonClicked(static_cast<Button>(i)); });
        buttons_[static_cast<size_t>(i)] = b;
    }
    // Without a data source yet, this starts every button disabled.
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* source)
{
    // Drops every connection from the old source to this navigator before binding the new one, so
    // the old table no longer drives the buttons.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::dataSetChanged, this, &DBNavigator::updateButtons);
        connect(source_, &DataSource::stateChanged, this, &DBNavigator::updateButtons);
        connect(source_, &DataSource::recordChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(const QList<Button>& shown)
{
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[static_cast<size_t>(i)]->setVisible(shown.contains(static_cast<Button>(i)));
    layoutButtons();
}

void DBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

// The shown buttons share the width evenly, as one bar.
void DBNavigator::layoutButtons()
{
    QList<QToolButton*> shown;
    for (QToolButton* b : buttons_)
        if (!b->isHidden())
            shown.append(b);
    if (shown.isEmpty())
        return;
    // Integer division leaves any remainder empty at the right; e.g. 225 px over 9 buttons gives
    // 25 each, and over 4 buttons 56 each with 1 px spare.
    const int w = width() / static_cast<int>(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(static_cast<int>(i) * w, 0, w, height());
}

void DBNavigator::onButtonClicked(Button b)
{
    // A thrown error skips the updateButtons and clicked at the end of doAction, and it is shown
    // in the error box.
    runGuarded([&] { doAction(b); }, this);
}

void DBNavigator::doAction(Button b)
{
    if (!source_ || !source_->active())
        return;
    engine::Table& t = *source_->table();
    switch (b) {
    case First: t.first(); break;
    case Prior: t.prior(); break;
    case Next: t.next(); break;
    case Last: t.last(); break;
    case Insert: t.insert(); break;
    case Delete:
        if (confirmDelete &&
            QMessageBox::question(this, QStringLiteral("Vokabo"), QStringLiteral("Да изтрия ли записа?"),
                                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        t.deleteRecord();
        break;
    case Edit: t.edit(); break;
    case Post: t.post(); break;
    case Cancel: t.cancel(); break;
    }
    updateButtons();
    emit clicked(b);
}

void DBNavigator::updateButtons()
{
    const bool active = source_ && source_->active();
    const bool editing = active && source_->editing();
    const bool browsing = active && !editing;
    const engine::Table* t = active ? source_->table() : nullptr;
    // The table counts as empty when it is at both its beginning and its end; with no open table
    // it counts as empty too.
    const bool empty = !t || (t->bof() && t->eof());
    auto enable = [&](Button b, bool on) { button(b)->setEnabled(on); };
    // Every t-> read sits behind browsing, which is false whenever t is null, so a closed table is
    // never asked.
    enable(First, browsing && !t->bof());
    enable(Prior, browsing && !t->bof());
    enable(Next, browsing && !t->eof());
    enable(Last, browsing && !t->eof());
    enable(Insert, browsing && !t->readOnly);
    enable(Delete, browsing && !empty && !t->readOnly);
    enable(Edit, browsing && !t->readOnly);
    enable(Post, editing);
    enable(Cancel, editing);
}
