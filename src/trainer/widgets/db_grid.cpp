/*
 * Shows a table's records through a TableGridModel built for the bound DataSource, and keeps the
 * view's current row and the table's current record in step both ways. Table moves reach the view
 * through the model's currentRowChanged and modelReset signals and followTable. A row chosen in
 * the view becomes the current record through setRecNo. The following_ flag marks view moves made
 * on the table's behalf, so they are not sent back to the table. Editing, cancelling and deleting
 * go through the table's own operations, each wrapped in runGuarded.
 */
#include "trainer/widgets/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>

#include "engine/access/table.h"
#include "trainer/message_box.h"
#include "trainer/widgets/data_source.h"
#include "trainer/widgets/table_grid_model.h"

DBGrid::DBGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setStretchLastSection(true);
    // Each row is fixed at the font's line height plus 4 px.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row header is at least wide enough for the ► indicator glyph plus 8 px.
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("►")) + 8);
    setStyleSheet(QStringLiteral("QTableView { background: white; }"));
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source)
{
    source_ = source;
    auto* old = model_;
    model_ = source_ ? new TableGridModel(*source_, this) : nullptr;
    if (model_)
        model_->setColumns(columns_);
    setModel(model_);
    // The old model is deleted only after setModel has moved the view to the new one, so the view
    // never holds a deleted model, and the old model's connections go with it.
    delete old;
    if (model_) {
        // After the view's own handling of a reset, which drops the current index.
        connect(model_, &TableGridModel::currentRowChanged, this, &DBGrid::followTable);
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { followTable(model_->currentRow()); });
    }
    if (model_)
        followTable(model_->currentRow());
}

void DBGrid::setColumns(const QStringList& fieldNames)
{
    columns_ = fieldNames;
    if (model_) {
        model_->setColumns(columns_);
        followTable(model_->currentRow());
    }
}

void DBGrid::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                              : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
}

void DBGrid::followTable(int row)
{
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    // following_ stays set for the whole move, so the currentChanged it causes is not sent back to
    // the table.
    following_ = true;
    // Keeps the column the user was in; without a current index, column() is -1, which is clamped
    // to 0.
    const QModelIndex target = model_->index(row, std::max(currentIndex().column(), 0));
    if (currentIndex() != target)
        setCurrentIndex(target);
    scrollTo(target);
    following_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || !source_ || !source_->active() || !model_)
        return;
    if (current.row() == model_->currentRow())
        return;
    // Records are numbered from 1, so row 0 asks for record 1.
    runGuarded([&] { source_->table()->setRecNo(current.row() + 1); }, this);
    // Snaps the selection back to the record the table actually landed on, e.g. the old one when
    // the move threw.
    followTable(model_->currentRow());
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (readOnly_ || !source_ || !source_->active() || !model_ || index.row() != model_->currentRow())
        return QTableView::edit(index, trigger, event);
    // A trigger the grid does not allow is left to the base class, which then refuses it.
    if (trigger != QAbstractItemView::AllEditTriggers && !(editTriggers() & trigger))
        return QTableView::edit(index, trigger, event);
    if (!source_->editing()) {
        runGuarded([&] { source_->table()->edit(); }, this);
        // If the table is still browsing, whether edit() threw or just declined, no cell editor is
        // opened.
        if (!source_->editing())
            return false;
    }
    return QTableView::edit(model_->index(model_->currentRow(), index.column()), trigger, event);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty())
        emit keyPressed(event->text());
    if (source_ && source_->active() && event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Delete on a read-only grid is swallowed: nothing is deleted and the key goes no
        // further.
        if (readOnly_)
            return;
        if (!confirmDelete ||
            QMessageBox::question(this, QStringLiteral("Vokabo"), QStringLiteral("Да изтрия ли записа?"),
                                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
            runGuarded([&] { source_->table()->deleteRecord(); }, this);
        return;
    }
    // Escape with an open cell editor goes to the base class, which closes the editor; only when
    // no editor is open does it cancel the table's pending change.
    if (source_ && source_->editing() && event->key() == Qt::Key_Escape && state() != EditingState) {
        runGuarded([&] { source_->table()->cancel(); }, this);
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::enterEvent(QEnterEvent* event)
{
    QTableView::enterEvent(event);
    emit mouseEntered();
}
