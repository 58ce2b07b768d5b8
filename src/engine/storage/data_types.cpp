/*
 * Converts between declared field types, storage types, client field types and SQL type names
 * through one fixed table. Every lookup scans the table from the top and returns the first
 * matching row, so where several rows share a code the earliest one decides. For example, client
 * type Float maps to SINGLE, DataType 20, and BaseType 18 is named BLOB. The size functions give
 * the bytes a value takes in a record buffer and on disk. The predicates sort codes by fixed
 * numeric ranges.
 */
#include "engine/storage/data_types.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

using FT = FieldType;

// The 62 conversions in the order of their SQL spellings. Several rows of one DataType map
// different client types; the first row of each code is the one a conversion uses.
constexpr std::array<TypeRow, 62> kRows{{
    {"CHAR", 1, 1, FT::FixedChar},
    {"FIXEDCHAR", 1, 1, FT::FixedChar},
    {"STRING", 2, 3, FT::String},
    {"VARCHAR", 2, 3, FT::String},
    {"VARCHAR2", 2, 3, FT::String},
    {"WIDECHAR", 3, 2, FT::WideString},
    {"FIXEDWIDECHAR", 3, 2, FT::WideString},
    {"WIDESTRING", 4, 4, FT::WideString},
    {"WIDEVARCHAR", 4, 4, FT::WideString},
    {"SHORTINT", 5, 5, FT::Smallint},
    {"SIGNEDINT8", 5, 5, FT::Smallint},
    {"SMALLINT", 6, 6, FT::Smallint},
    {"SIGNEDINT16", 6, 6, FT::Smallint},
    {"INTEGER", 7, 7, FT::Integer},
    {"SIGNEDINT32", 7, 7, FT::Integer},
    {"LARGEINT", 8, 8, FT::Largeint},
    {"INT64", 8, 8, FT::Largeint},
    {"SIGNEDINT64", 8, 8, FT::Largeint},
    {"BYTE", 9, 9, FT::Word},
    {"UNSIGNEDINT8", 9, 9, FT::Word},
    {"WORD", 10, 10, FT::Word},
    {"UNSIGNEDINT16", 10, 10, FT::Word},
    {"CARDINAL", 11, 11, FT::Largeint},
    {"UNSIGNEDINT32", 11, 11, FT::Largeint},
    {"AUTOINC", 12, 7, FT::AutoInc},
    {"AUTOINCSHORTINT", 13, 5, FT::AutoInc},
    {"AUTOINCSMALLINT", 14, 6, FT::AutoInc},
    {"AUTOINCINTEGER", 15, 7, FT::AutoInc},
    {"AUTOINCLARGEINT", 16, 8, FT::Largeint},
    {"AUTOINCBYTE", 17, 9, FT::AutoInc},
    {"AUTOINCWORD", 18, 10, FT::AutoInc},
    {"AUTOINCCARDINAL", 19, 11, FT::AutoInc},
    {"SINGLE", 20, 12, FT::Float},
    {"FLOAT", 21, 13, FT::Float},
    {"FLOAT", 21, 13, FT::BCD},
    {"DOUBLE", 21, 13, FT::Float},
    {"EXTENDED", 22, 14, FT::Float},
    {"LOGICAL", 23, 21, FT::Boolean},
    {"BOOLEAN", 23, 21, FT::Boolean},
    {"BOOL", 23, 21, FT::Boolean},
    {"BIT", 23, 21, FT::Boolean},
    {"CURRENCY", 24, 22, FT::Currency},
    {"MONEY", 24, 22, FT::Currency},
    {"DATE", 25, 15, FT::Date},
    {"TIME", 26, 16, FT::Time},
    {"DATETIME", 27, 17, FT::DateTime},
    {"TIMESTAMP", 28, 17, FT::TimeStamp},
    {"BYTES", 29, 23, FT::Bytes},
    {"VARBYTES", 30, 24, FT::VarBytes},
    {"BLOB", 31, 18, FT::Blob},
    {"BLOB", 31, 18, FT::ParadoxOle},
    {"BLOB", 31, 18, FT::TypedBinary},
    {"BLOB", 31, 18, FT::DBaseOle},
    {"BLOB", 31, 18, FT::OraBlob},
    {"BLOB", 31, 18, FT::OraClob},
    {"GRAPHIC", 32, 18, FT::Graphic},
    {"MEMO", 33, 19, FT::Memo},
    {"CLOB", 33, 19, FT::Memo},
    {"FORMATTEDMEMO", 34, 19, FT::FmtMemo},
    {"WIDEMEMO", 35, 20, FT::Blob},
    {"WIDECLOB", 35, 20, FT::Memo},
    {"GUID", 36, 1, FT::Guid},
}};

// Codes are shown as decimal text in the error messages below.
std::string numberText(int n)
{
    return std::to_string(n);
}

} // namespace

std::optional<TypeRow> rowForDataType(DataType d)
{
    // DataType 21 matches the FLOAT row with client type Float before its BCD twin, so
    // fieldTypeOf(21) gives Float.
    for (const auto& r : kRows)
        if (r.dataType == d)
            return r;
    return std::nullopt;
}

std::optional<TypeRow> rowForFieldType(FieldType f)
{
    // A client type that appears only in a later row still resolves; BCD finds the second FLOAT
    // row and yields DataType 21.
    for (const auto& r : kRows)
        if (r.fieldType == f)
            return r;
    return std::nullopt;
}

std::optional<TypeRow> rowForSqlName(std::string_view name)
{
    for (const auto& r : kRows) {
        // Rows of a different length are skipped before any characters are compared.
        if (r.name.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == r.name[i];
        if (same)
            return r;
    }
    return std::nullopt;
}

DataType dataTypeFromFieldType(FieldType f)
{
    if (const auto r = rowForFieldType(f))
        return r->dataType;
    // A client type with no row, such as Cursor or Variant, ends here.
    throw EngineError(errc::UnknownDataType, "Unknown DataType: '%s'", numberText(static_cast<int>(f)));
}

BaseType baseTypeOf(DataType d)
{
    if (const auto r = rowForDataType(d))
        return r->baseType;
    throw EngineError(errc::UnsupportedDataType, "Unsupported data type '%s'", numberText(d));
}

FieldType fieldTypeOf(DataType d)
{
    if (const auto r = rowForDataType(d))
        return r->fieldType;
    throw EngineError(errc::UnsupportedDataType, "Unsupported data type '%s'", numberText(d));
}

std::string_view dataTypeName(DataType d)
{
    const auto r = rowForDataType(d);
    // The view points into the static table, so it stays valid for the life of the program; a code
    // with no row gives 'Unknown'.
    return r ? r->name : std::string_view("Unknown");
}

std::string_view baseTypeName(BaseType b)
{
    // Several rows share a BaseType: 18 finds the first BLOB row, and 1 finds CHAR before GUID.
    for (const auto& r : kRows)
        if (r.baseType == b)
            return r.name;
    return "Unknown";
}

std::int32_t memorySize(BaseType b, std::int32_t size)
{
    switch (b) {
    case base_type::Char:
    case base_type::String:
    case base_type::Bytes:
    case base_type::VarBytes:
        // One byte more than the declared size, so a STRING of size 20 takes 21 bytes.
        return size + 1;
    case base_type::WideChar:
    case base_type::WideString:
        // Wide types double the count with its extra unit, so size 20 gives 42 bytes.
        return (size + 1) * 2;
    case base_type::ShortInt:
    case base_type::Byte:
        return 1;
    case base_type::SmallInt:
    case base_type::Word:
    case base_type::Logical:
        return 2;
    case base_type::Integer:
    case base_type::Cardinal:
    case base_type::Single:
    case base_type::Date:
    case base_type::Time:
        return 4;
    case base_type::LargeInt:
    case base_type::Float:
    case base_type::DateTime:
    case base_type::Currency:
        return 8;
    case base_type::Extended:
    case base_type::Blob:
    case base_type::Memo:
    case base_type::WideMemo:
        return 10;
    default:
        // A BaseType outside the cases above throws instead of returning a size.
        throw EngineError(errc::UnknownDataType, "Unknown DataType: '%s'", numberText(b));
    }
}

std::int32_t diskSize(BaseType b, std::int32_t size)
{
    // A blob takes 10 bytes in a memory buffer but 6 in a stored record. Other types use their
    // memory size, so diskSize throws for the same codes memorySize does.
    return isBlobType(b) ? 6 : memorySize(b, size);
}

// The ranges follow the base_type numbering: 18..20 are Blob, Memo and WideMemo, and 1..4 are
// Char, WideChar, String and WideString.
bool isBlobType(BaseType b) { return b >= 18 && b <= 20; }
bool isStringType(BaseType b) { return b >= 1 && b <= 4; }
bool isWideStringType(BaseType b) { return b == 2 || b == 4; }
bool isAutoincType(DataType d) { return d >= 12 && d <= 19; }
bool acceptsMaxIndexedSize(DataType d) { return (d >= 1 && d <= 4) || d == 29 || d == 30; }
// GUID, DataType 36, needs a size but does not accept a maximum indexed size.
bool needsSize(DataType d) { return acceptsMaxIndexedSize(d) || d == 36; }

} // namespace engine
