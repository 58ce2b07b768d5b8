/*
 * Maps a record-change result code to its message. Any code without a message gets an empty
 * string.
 */
#include "engine/access/table_storage.h"

namespace engine {

std::string changeResultText(int code)
{
    switch (code) {
    case change_result::InsertFailed: return "Error adding record";
    case change_result::UpdateFailed: return "Error updating record";
    case change_result::DeleteFailed: return "Error deleting record";
    case change_result::UpdateModified: return "Error updating record - record was modified by other process";
    case change_result::DeleteModified: return "Error deleting record - record was modified by other process";
    case change_result::UpdateDeleted: return "Error updating record - record was deleted by other process";
    case change_result::DeleteDeleted: return "Error deleting record - record was deleted by other process";
    // Codes -9 to -11 have no named constant in change_result.
    case -9: return "Cannot update record in temporary mode";
    case -10: return "Cannot delete record in temporary mode";
    case -11: return "Cannot cancel operation in temporary mode";
    case change_result::RecordLocked: return "Record is locked";
    case change_result::TableLocked: return "Table is locked";
    // Done (0) and CheckFailed (-8) land here and yield an empty string; for CheckFailed the
    // caller supplies the check's message.
    default: return {};
    }
}

} // namespace engine
