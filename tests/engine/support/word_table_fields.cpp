/*
 * Builds field lists for word-table tests, numbering each field's objectId by its 1-based position
 * in the list.
 */
#include "engine/support/word_table_fields.h"

#include <memory>
#include <string>

namespace testsupport {

void addField(engine::FieldDefs& fields, std::string_view name, engine::DataType type,
              std::int32_t size)
{
    auto f = std::make_unique<engine::FieldDef>();
    f->name = std::string(name);
    f->objectId = static_cast<engine::ObjectId>(fields.size() + 1);
    f->setType(type, size);
    fields.add(std::move(f));
}

engine::FieldDefs wordTableFields(std::uint8_t blobAlgorithm, std::uint8_t blobMode,
                                  std::int32_t blobBlockSize)
{
    engine::FieldDefs fields;
    addField(fields, "Word", 2, 240);
    addField(fields, "Transl", 34);
    // Only Transl, the second field, gets the BLOB compression settings.
    fields[1].blobCompressionAlgorithm = blobAlgorithm;
    fields[1].blobCompressionMode = blobMode;
    fields[1].blobBlockSize = blobBlockSize;
    return fields;
}

} // namespace testsupport
