#include "trainer/widgets/table_grid_model.h"

#include "engine/access/field.h"
#include "trainer/widgets/data_source.h"

// Presents the table bound to a DataSource as a flat grid. reload opens a second cursor on the
// same table and keeps a Shape snapshot of whether the table is active, its name, index, record
// count and state. DataSource signals choose between a full reset, when that snapshot differs, and
// a lighter refresh of the current row and its header marker. Other rows are read by record number
// through the second cursor and cached per record, while the current row during an edit reads the
// bound table's live fields.
TableGridModel::TableGridModel(DataSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source)
{
    connect(&source_, &DataSource::dataSetChanged, this, &TableGridModel::onDataSetChanged);
    connect(&source_, &DataSource::recordChanged, this, &TableGridModel::onRecordChanged);
    connect(&source_, &DataSource::stateChanged, this, &TableGridModel::onStateChanged);
    reload();
}

TableGridModel::~TableGridModel() = default;

void TableGridModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    columns_ = fieldNames;
    // Each cache entry holds values in column order, so a column change makes every entry stale.
    cache_.clear();
    endResetModel();
}

TableGridModel::Shape TableGridModel::currentShape() const
{
    Shape s;
    engine::Table* t = source_.table();
    if (!t || !t->active())
        return s;
    s.active = true;
    s.tableName = t->tableName();
    s.indexName = t->indexName();
    s.count = t->recordCount();
    s.state = t->state();
    return s;
}

void TableGridModel::reload()
{
    beginResetModel();
    cache_.clear();
    shape_ = currentShape();
    if (rows_) {
        rows_->close();
        rows_.reset();
    }
    if (shape_.active) {
        const engine::Table& t = *source_.table();
        // The cursor is named after the table's object name plus "Rows"; it is rebuilt on each
        // reload, so its table and index match the bound table's current ones.
        rows_ = std::make_unique<engine::Table>(t.objectName() + "Rows");
        try {
            rows_->setDatabaseName(t.databaseName());
            rows_->setTableName(t.tableName());
            rows_->setIndexName(t.indexName());
            rows_->open();
        } catch (const std::exception&) {
            // The table itself is open; a grid that cannot read it stays empty.
            rows_.reset();
            shape_ = Shape{};
        }
    }
    // The blank row takes the place of the row that was current when inserting began: with
    // lastBrowseRow_ 4, row 4 is blank and the records that were rows 4 and on move down by one.
    insertRow_ = shape_.state == engine::TableState::Insert ? lastBrowseRow_ : -1;
    endResetModel();
    syncCurrentRow();
}

void TableGridModel::onDataSetChanged()
{
    // The same shape means only the position or the current record's values moved, so no reset is
    // needed.
    if (currentShape() == shape_) {
        syncCurrentRow();
        onRecordChanged();
    } else {
        reload();
    }
}

void TableGridModel::onRecordChanged()
{
    if (currentRow_ >= 0 && currentRow_ < rowCount() && columnCount() > 0)
        emit dataChanged(index(currentRow_, 0), index(currentRow_, columnCount() - 1));
}

// Entering an edit changes nothing stored; leaving it (post, cancel) or inserting may.
void TableGridModel::onStateChanged()
{
    const Shape now = currentShape();
    // lastBrowseRow_ is taken on the change into insert, before reload places insertRow_ on it; -1
    // becomes 0, so in an empty table the blank row is row 0.
    if (now.state == engine::TableState::Insert && shape_.state != engine::TableState::Insert)
        lastBrowseRow_ = std::max(currentRow_, 0);
    // Browse to edit changes no row, only the marker from ► to I; shape_.state is updated in place
    // so the next shape comparison does not see a difference and reset.
    if (now.state == engine::TableState::Edit && shape_.state == engine::TableState::Browse) {
        shape_.state = now.state;
        emit headerDataChanged(Qt::Vertical, std::max(currentRow_, 0), std::max(currentRow_, 0));
        return;
    }
    reload();
}

void TableGridModel::syncCurrentRow()
{
    int row = -1;
    engine::Table* t = source_.table();
    // While inserting, the blank row is current, whatever recNo reports.
    if (insertRow_ >= 0) {
        row = insertRow_;
    } else if (t && t->active()) {
        const std::int64_t n = t->recNo();
        // recNo counts from 1; 0 means no current record, and row stays -1.
        if (n > 0)
            row = static_cast<int>(n - 1);
    }
    if (row == currentRow_)
        return;
    const int old = currentRow_;
    currentRow_ = row;
    // The old row's marker is cleared only if that row still exists, since a reload may have
    // reduced the count.
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
    if (row >= 0)
        lastBrowseRow_ = row;
    emit currentRowChanged(row);
}

int TableGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !shape_.active)
        return 0;
    // Example: 20 records while inserting give 21 rows.
    return static_cast<int>(shape_.count) + (insertRow_ >= 0 ? 1 : 0);
}

int TableGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

int TableGridModel::recNoOfRow(int row) const
{
    // Rows before the blank one show record row + 1, and the blank row shows record 0; rows after
    // it skip the blank, so with insertRow_ 4, row 5 shows record 5.
    if (insertRow_ < 0 || row < insertRow_)
        return row + 1;
    return row == insertRow_ ? 0 : row;
}

QStringList TableGridModel::currentValues() const
{
    QStringList values;
    engine::Table& t = *source_.table();
    for (const QString& name : columns_) {
        const engine::Field* f = t.findField(name.toStdString());
        values.append(f ? QString::fromStdString(f->asString()) : QString());
    }
    return values;
}

const QStringList& TableGridModel::recordAt(int recNo) const
{
    auto it = cache_.find(recNo);
    if (it != cache_.end())
        return it->second;
    QStringList values;
    // Only the second cursor moves; the bound table and the controls that follow it stay where
    // they are.
    rows_->setRecNo(recNo);
    for (const QString& name : columns_) {
        const engine::Field* f = rows_->findField(name.toStdString());
        values.append(f ? QString::fromStdString(f->asString()) : QString());
    }
    return cache_.emplace(recNo, std::move(values)).first->second;
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !rows_ || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        const int recNo = recNoOfRow(index.row());
        // The current row reads the bound table while it edits, so typing that is not yet posted
        // shows; record 0, the blank row, gives empty cells.
        const QStringList values = index.row() == currentRow_ && source_.editing() ? currentValues()
                                   : recNo > 0                                     ? recordAt(recNo)
                                                                                   : QStringList();
        return index.column() < values.size() ? values[index.column()] : QString();
    } catch (const std::exception&) {
        return {};   // a record that cannot be read is drawn empty
    }
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_.size() ? columns_[section] : QVariant();
    if (section != currentRow_)
        return QString();
    switch (source_.table() ? source_.table()->state() : engine::TableState::Inactive) {
    case engine::TableState::Insert: return QStringLiteral("*");
    case engine::TableState::Edit: return QStringLiteral("I");
    default: return QStringLiteral("►");
    }
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the current row is editable, to match setData, which writes through the bound table's
    // own fields.
    if (index.isValid() && index.row() == currentRow_)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Refused unless the edit targets the current row while the table edits.
    if (!index.isValid() || role != Qt::EditRole || index.row() != currentRow_ || !source_.editing())
        return false;
    engine::Field* f = source_.table()->findField(columns_.value(index.column()).toStdString());
    if (!f)
        return false;
    f->setAsString(value.toString().toStdString());
    return true;
}
