/*
 * Reads and writes one column of the dataset's current row through a dataset pointer and a column
 * index. No value is kept here, so each read follows the cursor, and the typed getters convert
 * what value() returns.
 */
#include "Field.h"

#include "DataSet.h"
#include "Values_p.h"

QString Field::fieldName() const
{
    return m_dataSet->fieldDef(m_index).name;
}

FieldType Field::type() const
{
    return m_dataSet->fieldDef(m_index).type;
}

int Field::size() const
{
    return m_dataSet->fieldDef(m_index).size;
}

bool Field::isNull() const
{
    return tw::values::isNull(value());
}

QVariant Field::value() const
{
    return m_dataSet->currentValue(m_index);
}

QString Field::asString() const
{
    return tw::values::asString(value());
}

qint64 Field::asInteger() const
{
    return tw::values::asInteger(value());
}

bool Field::asBoolean() const
{
    return tw::values::asBoolean(value());
}

Currency Field::asCurrency() const
{
    return tw::values::asCurrency(value());
}

QString Field::displayText() const
{
    return tw::values::displayText(value());
}

void Field::setValue(const QVariant &value)
{
    // The value goes on unconverted; conversion and the state check are left to the dataset.
    m_dataSet->setCurrentValue(m_index, value);
}
