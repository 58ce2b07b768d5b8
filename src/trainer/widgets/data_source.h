#pragma once

#include <QObject>

#include "engine/access/data_link.h"

namespace engine {
class Field;
class Table;
}

// The link between one table object and the data-aware controls bound to it: it observes the
// table and passes every notification on as a Qt signal, so controls never observe a table
// themselves. A table destroyed first ends the binding by itself; a window that owns both
// unbinds (setTable(nullptr)) before its controls go, so that none asks a table that is gone.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    engine::Table* table() const { return table_; }
    // Binds to `table` (null: none) and tells the controls with dataSetChanged.
    void setTable(engine::Table* table);

    // True when the table is open.
    bool active() const;
    // True when the table is open and in edit or insert state.
    bool editing() const;

signals:
    // The table moved, opened, closed, re-read its records or was replaced.
    void dataSetChanged();
    // A field of the current record got a new value (null: the whole record).
    void recordChanged(const engine::Field* field);
    // The table's state changed (inactive, browse, edit, insert).
    void stateChanged();

private:
    class Link : public engine::DataLink {
    public:
        explicit Link(DataSource& owner) : owner_(owner) {}
        void dataSetChanged() override { emit owner_.dataSetChanged(); }
        void recordChanged(const engine::Field* field) override { emit owner_.recordChanged(field); }
        void stateChanged() override { emit owner_.stateChanged(); }

    private:
        DataSource& owner_;
    };

    engine::Table* table_ = nullptr;
    Link link_{*this};
};
