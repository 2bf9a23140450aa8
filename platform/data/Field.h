#pragma once

#include "Currency.h"
#include "FieldType.h"
#include "tarnwick_data_export.h"

#include <QString>
#include <QVariant>

class DataSet;

/// A field definition: name, kind and, for strings, a length.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; ///< characters for String; 0 elsewhere
    bool required = false;
};

/// A view of one field of a dataset's current row (or of a given row for painting).
/// Reading is always allowed; writing needs the dataset in Edit or Insert state and
/// throws DataError ("dataset not in edit or insert mode") otherwise.
class TW_DATA_EXPORT Field
{
public:
    Field(DataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

    int index() const { return m_index; }
    QString fieldName() const;
    FieldType type() const;
    int size() const;
    DataSet *dataSet() const { return m_dataSet; }

    bool isNull() const;
    QVariant value() const;
    QString asString() const;      ///< null is ""; currency as Currency::toString()
    qint64 asInteger() const;      ///< null is 0; throws DataError on text that is no integer
    bool asBoolean() const;        ///< null is false; any non-zero number is true
    Currency asCurrency() const;   ///< null is 0; parses text and database doubles exactly
    /// The text a grid shows: currency grouped, booleans as they are, others as asString().
    QString displayText() const;

    /// Sets the value, converted to the field's type (text is parsed for numbers and
    /// currency: bad text throws DataError and leaves the field unchanged). A null
    /// QVariant clears the field.
    void setValue(const QVariant &value);
    void setString(const QString &text) { setValue(text); }
    void setInteger(qint64 value) { setValue(value); }
    void setBoolean(bool value) { setValue(value); }
    void setCurrency(Currency value) { setValue(QVariant::fromValue(value)); }
    void clear() { setValue(QVariant()); }

private:
    DataSet *m_dataSet;
    int m_index;
};
