#pragma once

/// The kinds of column the module's statements and client datasets use.
enum class FieldType {
    String,   ///< text of a given length
    Memo,     ///< long text
    Boolean,  ///< stored as a small integer, 0 is false
    SmallInt, ///< signed 16 bit
    Integer,  ///< signed 32 bit
    Word,     ///< unsigned 16 bit
    Currency, ///< fixed point, four decimals
    Float,    ///< a floating value that is not money (rare: foreign columns)
    DateTime,
};
