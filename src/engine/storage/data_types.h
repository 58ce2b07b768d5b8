#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Field types of the table access layer, numbered as the record-set classes number them
// (the numbers appear in messages).
enum class FieldType : std::uint8_t {
    Unknown = 0, String, Smallint, Integer, Word, Boolean, Float, Currency, BCD, Date, Time,
    DateTime, Bytes, VarBytes, AutoInc, Blob, Memo, Graphic, FmtMemo, ParadoxOle, DBaseOle,
    TypedBinary, Cursor, FixedChar, WideString, Largeint, ADT, Array, Reference, DataSet,
    OraBlob, OraClob, Variant, Interface, IDispatch, Guid, TimeStamp, FMTBcd
};

// Declared type of a field (DataType, 1..36) and storage type (BaseType, 1..24); see the
// conversion table in data_types.cpp.
using DataType = std::uint8_t;
using BaseType = std::uint8_t;

namespace base_type {
inline constexpr BaseType Char = 1, WideChar = 2, String = 3, WideString = 4, ShortInt = 5,
                          SmallInt = 6, Integer = 7, LargeInt = 8, Byte = 9, Word = 10,
                          Cardinal = 11, Single = 12, Float = 13, Extended = 14, Date = 15,
                          Time = 16, DateTime = 17, Blob = 18, Memo = 19, WideMemo = 20,
                          Logical = 21, Currency = 22, Bytes = 23, VarBytes = 24;
}

// One row of the conversion table: a SQL spelling and the codes it stands for.
struct TypeRow {
    std::string_view name;
    DataType dataType;
    BaseType baseType;
    FieldType fieldType;
};

// Conversions take the first matching row of the table, as callers and stored files expect.
std::optional<TypeRow> rowForDataType(DataType d);
std::optional<TypeRow> rowForFieldType(FieldType f);
std::optional<TypeRow> rowForSqlName(std::string_view name);   // case-insensitive

// The DataType a client field type is stored as. Throws "Unknown DataType: '%s'".
DataType dataTypeFromFieldType(FieldType f);
// The storage type of a declared type. Throws "Unsupported data type '%s'".
BaseType baseTypeOf(DataType d);
// The client field type of a declared type. Throws "Unsupported data type '%s'".
FieldType fieldTypeOf(DataType d);

// Display names: the name of the type's first row, "Unknown" when there is none.
std::string_view dataTypeName(DataType d);
std::string_view baseTypeName(BaseType b);

// Bytes a value occupies in a record buffer in memory and in a stored record.
// Throws "Unknown DataType: '%s'" for a BaseType outside 1..24.
std::int32_t memorySize(BaseType b, std::int32_t size);
std::int32_t diskSize(BaseType b, std::int32_t size);

bool isBlobType(BaseType b);        // 18..20
bool isStringType(BaseType b);      // 1..4
bool isWideStringType(BaseType b);  // 2 and 4
bool isAutoincType(DataType d);     // 12..19
bool acceptsMaxIndexedSize(DataType d);   // 1..4, 29, 30
bool needsSize(DataType d);         // 1..4, 29, 30, 36: a size of 0 or less is refused

} // namespace engine
