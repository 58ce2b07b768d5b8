#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <map>
#include <memory>

#include "engine/access/table.h"

class DataSource;

// The rows of a grid over a table: one row per record in the table's current order, one column
// per named field, shown as text. Rows are read through a second cursor on the same table, so
// that drawing never moves the table the other controls follow; the current record is taken
// from the table itself, so a change in progress shows. While the table inserts, a blank row
// stands where the new record was started.
//
// The vertical header is the indicator column: "►" at the current record, "I" while it is
// edited, "*" on an inserted row. Cells are editable only in the current row; setData writes
// the field of the table, which must be in edit or insert state.
class TableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableGridModel(DataSource& source, QObject* parent = nullptr);
    ~TableGridModel() override;

    // Field names of the columns, matched without regard to case.
    void setColumns(const QStringList& fieldNames);
    const QStringList& columns() const { return columns_; }

    // Row of the current record (the inserted row while inserting); -1 when there is none.
    int currentRow() const { return currentRow_; }

    // Reads the table's shape again: count, order, current row. Drops every cached row.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field of the current record. Throws what the field throws.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The current record moved to `row`.
    void currentRowChanged(int row);

private:
    struct Shape {
        bool active = false;
        std::string tableName, indexName;
        std::int64_t count = 0;
        engine::TableState state = engine::TableState::Inactive;
        bool operator==(const Shape&) const = default;
    };

    Shape currentShape() const;
    void onDataSetChanged();
    void onRecordChanged();
    void onStateChanged();
    void syncCurrentRow();
    // Values of record number `recNo` (from 1) of the second cursor, cached.
    const QStringList& recordAt(int recNo) const;
    QStringList currentValues() const;
    // The record number a grid row shows; 0 for the inserted row.
    int recNoOfRow(int row) const;

    DataSource& source_;
    QStringList columns_;
    Shape shape_;
    int currentRow_ = -1;
    int insertRow_ = -1;       // where the inserted blank row stands, -1 when not inserting
    int lastBrowseRow_ = 0;    // the current row before the insertion started
    std::unique_ptr<engine::Table> rows_;
    mutable std::map<int, QStringList> cache_;
};
