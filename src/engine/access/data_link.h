#pragma once

namespace engine {

class Field;

// An observer of a table object, for controls bound to it: told when the current record or
// the whole set changed, when a field changed, and when the table's state changed. A link
// removes itself from its table when destroyed.
class DataLink {
public:
    virtual ~DataLink();

    // The table moved, opened, closed or re-read its records.
    virtual void dataSetChanged() {}
    // A field of the current record got a new value (null: the whole record).
    virtual void recordChanged(const Field* field) { (void)field; }
    // The state (inactive, browse, edit, insert) changed.
    virtual void stateChanged() {}

private:
    friend class Table;
    class Table* table_ = nullptr;
};

} // namespace engine
