#include "trainer/widgets/data_source.h"

#include "engine/access/table.h"

DataSource::DataSource(QObject* parent) : QObject(parent) {}

// The link leaves its table by itself, also when the table went first.
DataSource::~DataSource() = default;

void DataSource::setTable(engine::Table* table)
{
    if (table_ == table)
        return;
    if (table_)
        table_->removeLink(link_);
    table_ = table;
    if (table_)
        table_->addLink(link_);
    emit dataSetChanged();
}

bool DataSource::active() const
{
    return table_ && table_->active();
}

bool DataSource::editing() const
{
    return active() && (table_->state() == engine::TableState::Edit || table_->state() == engine::TableState::Insert);
}
