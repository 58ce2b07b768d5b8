#include "trainer/word_table_schema.h"

// Returns the two fields that both word tables and dictionaries are created with, in the order
// that insertValues fills them.
std::vector<engine::ClientFieldDef> wordTableFields()
{
    return {
        engine::ClientFieldDef{.name = "Word", .type = engine::FieldType::String, .size = 240},
        engine::ClientFieldDef{.name = "Transl", .type = engine::FieldType::FmtMemo},
    };
}

engine::ClientIndexDef dictionaryWordIndex()
{
    return engine::ClientIndexDef{.name = "Word", .fields = "Word", .unique = true};
}
