/*
 * Keeps a table of rows in memory with a cursor, an edit state and an optional sort order. Rows
 * live in a RowStore under storage numbers, and m_order maps each visible position to a storage
 * number; the cursor and the observers use visible positions, while the pending row and the
 * insert's return row are storage numbers. Subclasses supply the rows through readRows() and save
 * them through the write functions, which post() and remove() call. Moving the cursor, inserting
 * or refreshing first settles an open edit through checkBrowseMode(). Observers are told once
 * rows, order and cursor agree again.
 */
#include "DataSet.h"

#include "RowStore_p.h"
#include "Values_p.h"

#include <algorithm>
#include <numeric>

DataSetObserver::~DataSetObserver() = default;

DataSet::DataSet(QObject *parent) : QObject(parent), m_rows(std::make_unique<tw::data::RowStore>()) {}

// Defined here because destroying the row store needs its complete type.
DataSet::~DataSet() = default;

// The flag tells post() that nothing is saved outside memory, and post() then skips this call for
// later rows. An override must therefore not call the base version, or its own later writes would
// be skipped.
void DataSet::writeInsert(Row &) { m_defaultWriteRan = true; }
void DataSet::writeUpdate(const Row &, Row &) { m_defaultWriteRan = true; }
void DataSet::writeDelete(const Row &) {}

QVariant DataSet::normalise(const FieldDef &def, const QVariant &value)
{
    return tw::values::normalise(def, value);
}

void DataSet::checkActive() const
{
    if (m_state == State::Inactive)
        throw DataError(QStringLiteral("dataset is not open"));
}

// Turns "name; date" into field numbers, ignoring case, blanks and empty parts. An empty text
// gives an empty list, which means storage order; an unknown name throws.
std::vector<int> DataSet::resolveIndex(const QList<FieldDef> &defs, const QString &names)
{
    std::vector<int> out;
    for (const QString &part : names.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        int found = -1;
        for (int i = 0; i < defs.size() && found < 0; ++i)
            if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw DataError(QStringLiteral("index field \"%1\" not found").arg(name));
        out.push_back(found);
    }
    return out;
}

// ---- opening and closing ------------------------------------------------------------

void DataSet::open()
{
    if (isActive())
        return;
    fire(beforeOpen);
    // Everything that can fail works on local variables, so an exception from reading or from an
    // unknown index field leaves the dataset closed and its members as they were.
    QList<FieldDef> defs;
    auto rows = std::make_unique<tw::data::RowStore>();
    readRows(defs, *rows);
    std::vector<int> index = resolveIndex(defs, m_indexFieldNames);
    adoptFieldDefs(defs);
    m_rows = std::move(rows);
    m_indexFields = std::move(index);
    forgetChange();
    sortRows();
    m_current = m_rows->rowCount() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rows->rowCount() == 0;
    m_state = State::Browse;
    notifyChanged();
    notifyState();
    notifyCurrent();
    fire(afterOpen);
    // Checked again, because an afterOpen handler may have closed or emptied the dataset.
    if (isActive() && rowCount() > 0)
        fire(afterScroll);
}

// An edit still open is dropped, not posted. The index field names survive, so a later open()
// sorts by them again.
void DataSet::close()
{
    if (!isActive())
        return;
    fire(beforeClose);
    emptyRows();
    adoptFieldDefs({});
    m_indexFields.clear();
    m_state = State::Inactive;
    notifyChanged();
    notifyState();
    notifyCurrent();
    fire(afterClose);
}

// Settles an open edit, reads the rows anew and puts the cursor back on the record with the same
// key. As in open(), a failed read leaves the old rows in place.
void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    const QStringList keys = keyFieldNames();
    std::vector<int> keyIndexes;
    for (const QString &k : keys)
        if (int i = fieldIndex(k); i >= 0)
            keyIndexes.push_back(i);
    const int oldCurrent = m_current;
    Row oldRow = m_current >= 0 ? m_rows->row(currentStorage()) : Row();

    QList<FieldDef> defs;
    auto rows = std::make_unique<tw::data::RowStore>();
    readRows(defs, *rows);
    std::vector<int> index = resolveIndex(defs, m_indexFieldNames);
    const bool sameFields = defs.size() == m_fieldDefs.size();
    adoptFieldDefs(defs);
    m_rows = std::move(rows);
    m_indexFields = std::move(index);
    sortRows();

    m_current = -1;
    // The key numbers come from the old field list and are applied to the new rows, so the search
    // is tried only when the field count is unchanged.
    if (!oldRow.isEmpty() && !keyIndexes.empty() && sameFields) {
        for (int p = 0; p < rowCount() && m_current < 0; ++p) {
            const int r = m_order.at(p);
            bool match = true;
            for (int k : keyIndexes)
                match = match && tw::values::equal(m_rows->value(r, k), oldRow.at(k));
            if (match)
                m_current = p;
        }
    }
    // Without a match the cursor keeps its position as far as possible: position 7 with five rows
    // left becomes 4.
    if (m_current < 0 && rowCount() > 0)
        m_current = std::clamp(oldCurrent, 0, rowCount() - 1);
    m_bof = m_current <= 0;
    m_eof = rowCount() == 0;
    notifyChanged();
    notifyCurrent();
}

// Clears only the records kept about a change; the row values stay as they are. Putting values
// back is the task of cancel().
void DataSet::forgetChange()
{
    m_pendingRow = -1;
    m_insertReturn = -1;
    m_modified = false;
    forgetEditOriginals();
}

void DataSet::emptyRows()
{
    m_rows->clear();
    m_order.clear();
    m_current = -1;
    m_bof = m_eof = true;
    forgetChange();
}

// Empties the dataset but leaves it open with its fields; a pending edit or insert is lost without
// a write.
void DataSet::clearRows()
{
    checkActive();
    const bool stateChanges = m_state != State::Browse;
    emptyRows();
    m_state = State::Browse;
    notifyChanged();
    if (stateChanges)
        notifyState();
    notifyCurrent();
}

// ---- fields ---------------------------------------------------------------------------

void DataSet::adoptFieldDefs(const QList<FieldDef> &defs)
{
    m_fieldDefs = defs;
    m_fieldNames.clear();
    // The lookup table and the kept edit values are indexed by the old field list, so both must
    // go; the table is rebuilt at the next lookup.
    m_fieldNameLookup = FieldNameLookup::Unbuilt;
    forgetEditOriginals();
}

namespace {
// For ASCII names, lower-casing gives the same matches as a case-insensitive comparison, which is
// what allows hashing them.
bool isAscii(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}
} // namespace

int DataSet::fieldIndex(const QString &name) const
{
    // Painting and every field lookup by name land here, on datasets of a hundred fields
    // and more: ASCII names are hashed (as written and lower-case, first field winning);
    // other names keep the plain case-insensitive scan.
    if (m_fieldNameLookup == FieldNameLookup::Unbuilt) {
        m_fieldNameLookup = FieldNameLookup::Hashed;
        for (const FieldDef &def : m_fieldDefs)
            if (!isAscii(def.name))
                m_fieldNameLookup = FieldNameLookup::Scan;
        if (m_fieldNameLookup == FieldNameLookup::Hashed) {
            m_fieldNames.reserve(m_fieldDefs.size() * 2);
            // Fields "Id", "Name", "ID" give id=0 and name=1 here; the second loop adds Id=0,
            // Name=1 and ID=0. Names asked for as written are then found without being
            // lower-cased, and duplicates still lead to the first field.
            for (int i = 0; i < m_fieldDefs.size(); ++i)
                if (const QString key = m_fieldDefs[i].name.toLower(); !m_fieldNames.contains(key))
                    m_fieldNames.insert(key, i);
            for (const FieldDef &def : m_fieldDefs)
                if (!m_fieldNames.contains(def.name))
                    m_fieldNames.insert(def.name, m_fieldNames.value(def.name.toLower()));
        }
    }
    if (m_fieldNameLookup == FieldNameLookup::Hashed) {
        if (const auto it = m_fieldNames.constFind(name); it != m_fieldNames.constEnd())
            return it.value();
        // A name that is not ASCII goes on to the scan, since case folding can match it to an
        // ASCII field: the Kelvin sign folds to "k".
        if (isAscii(name))
            return m_fieldNames.value(name.toLower(), -1);
    }
    for (int i = 0; i < m_fieldDefs.size(); ++i)
        if (m_fieldDefs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// For fields that may be absent; fieldByName() throws instead.
std::optional<Field> DataSet::findField(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        return std::nullopt;
    return Field(this, i);
}

Field DataSet::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataError(QStringLiteral("field \"%1\" not found").arg(name));
    return Field(this, i);
}

Field DataSet::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DataError(QStringLiteral("field number %1 not found").arg(index));
    return Field(this, index);
}

QVariant DataSet::currentValue(int field) const
{
    if (m_current < 0 || m_current >= rowCount() || field < 0 || field >= fieldCount())
        return QVariant();
    return m_rows->value(m_order.at(m_current), field);
}

// The order matters: the value is converted first, so a bad one changes nothing; the old value is
// saved before it is overwritten; onFieldChange runs last and sees the new value. The row counts
// as modified even when the value is the same.
void DataSet::setCurrentValue(int field, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DataError(QStringLiteral("dataset not in edit or insert mode"));
    if (field < 0 || field >= fieldCount())
        throw DataError(QStringLiteral("field number %1 not found").arg(field));
    const QVariant stored = normalise(m_fieldDefs.at(field), value); // throws, changes nothing
    // An insert keeps no originals, because cancelling it removes the whole row.
    if (m_state == State::Edit)
        keepEditOriginal(field);
    m_rows->set(currentStorage(), field, stored);
    m_modified = true;
    notifyRow(m_current);
    if (onFieldChange) {
        Field f(this, field);
        onFieldChange(*this, f);
    }
}

// Takes a visible position, and the row being inserted counts as one. Positions or fields out of
// range give an invalid QVariant, not an exception.
QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return QVariant();
    return m_rows->value(m_order.at(row), field);
}

QString DataSet::displayTextAt(int row, int field) const
{
    return tw::values::displayText(valueAt(row, field));
}

// ---- cursor ---------------------------------------------------------------------------

int DataSet::recordCount() const
{
    // The row being inserted is visible but not yet a record: with five records and an open
    // insert, rowCount() is 6 and this gives 5.
    return rowCount() - (m_pendingRow >= 0 ? 1 : 0);
}

// Counts from 1; 0 means there is no current row.
int DataSet::recNo() const
{
    return m_current < 0 ? 0 : m_current + 1;
}

int DataSet::positionOf(int storageRow) const
{
    if (storageRow < 0)
        return -1;
    const auto it = std::find(m_order.begin(), m_order.end(), storageRow);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

// When the row is out of range or already current, only the two end flags change and no scroll
// events or notifications go out. That is how next() on the last row sets the end flag without a
// scroll.
void DataSet::moveTo(int row, bool bof, bool eof)
{
    if (row < 0 || row >= rowCount() || row == m_current) {
        m_bof = bof || rowCount() == 0;
        m_eof = eof || rowCount() == 0;
        return;
    }
    fire(beforeScroll);
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    notifyCurrent();
    fire(afterScroll);
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    moveTo(0, true, rowCount() == 0);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    moveTo(rowCount() - 1, rowCount() == 0, true);
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

void DataSet::moveBy(int distance)
{
    // Settling the edit can move the current row, by sorting it into place or dropping it, so the
    // position is read only afterwards.
    checkActive();
    checkBrowseMode();
    if (distance == 0)
        return;
    const int count = rowCount();
    // Added in 64 bits, so a huge distance cannot overflow. With three rows and the cursor at 2,
    // moving by 1 wants 3, is clamped to 2 and sets the end flag.
    const long long wanted = (long long)m_current + distance;
    const int target = count == 0 ? -1 : int(std::clamp<long long>(wanted, 0, count - 1));
    const bool bof = distance < 0 && wanted < 0;
    const bool eof = distance > 0 && wanted >= count;
    moveTo(target, bof, eof);
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (rowCount() == 0)
        return;
    // Numbers beyond the ends are clamped, so 0 selects the first record. Unlike first() and
    // last(), this clears both end flags.
    moveTo(std::clamp(recNo, 1, rowCount()) - 1, false, false);
}

// Moves to the first visible row whose fields match the key and returns whether there was one;
// without a match the cursor is not moved. Several fields are given as "a;b" with a list of as
// many values. An unknown field or a wrong number of values throws.
bool DataSet::locate(const QString &fieldName, const QVariant &key, int options)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = fieldName.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList keys;
    if (names.size() > 1) {
        keys = key.toList();
        if (keys.size() != names.size())
            throw DataError(QStringLiteral("locate on %1 fields needs %1 key values")
                                .arg(names.size()));
    } else {
        keys << key;
    }
    std::vector<int> fields;
    std::vector<QVariant> wanted;
    for (int i = 0; i < names.size(); ++i) {
        const int f = fieldIndex(names[i].trimmed());
        if (f < 0)
            throw DataError(QStringLiteral("field \"%1\" not found").arg(names[i].trimmed()));
        fields.push_back(f);
        const QVariant &k = keys.at(i);
        // Either option makes every field compare as text, so a partial key 12 finds the number
        // 1234. Otherwise only text fields do, and other keys are converted to the field's type
        // once, before the search.
        const bool asText = (options & (CaseInsensitive | PartialKey))
                            || m_fieldDefs[f].type == FieldType::String
                            || m_fieldDefs[f].type == FieldType::Memo;
        QVariant w;
        if (tw::values::isNull(k) || asText) {
            w = tw::values::isNull(k) ? QVariant() : QVariant(tw::values::asString(k));
        } else {
            try {
                w = normalise(m_fieldDefs[f], k);
            } catch (const DataError &) {
                return false; // a key that is no value of the field matches no row
            }
        }
        wanted.push_back(w);
    }
    const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive
                                                                : Qt::CaseSensitive;
    for (int p = 0; p < rowCount(); ++p) {
        if (m_order[p] == m_pendingRow)
            continue;
        const int row = m_order[p];
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const QVariant v = m_rows->value(row, fields[i]);
            const QVariant &w = wanted[i];
            // A null key matches only null values, and a null value matches no other key.
            if (tw::values::isNull(w)) {
                match = tw::values::isNull(v);
            } else if (w.metaType().id() == QMetaType::QString) {
                if (tw::values::isNull(v)) {
                    match = false;
                    continue;
                }
                const QString text = tw::values::asString(v);
                const QString k = w.toString();
                match = (options & PartialKey) ? text.startsWith(k, cs)
                                               : text.compare(k, cs) == 0;
            } else {
                match = !tw::values::isNull(v) && tw::values::compare(v, w) == 0;
            }
        }
        if (match) {
            moveTo(p, false, false);
            return true;
        }
    }
    return false;
}

// ---- editing --------------------------------------------------------------------------

// An edit keeps the values it replaces, field by field: most edits of a wide row set a
// few fields, and a copy of the whole row at every Edit cost more than the edit.
void DataSet::keepEditOriginal(int field)
{
    if (m_editKept.size() != size_t(fieldCount()))
        m_editKept.assign(size_t(fieldCount()), false);
    // Only the value from before the first change counts: setting A to B and then to C must still
    // restore A.
    if (m_editKept[size_t(field)])
        return;
    m_editKept[size_t(field)] = true;
    m_editOriginals.emplace_back(field, m_rows->value(currentStorage(), field));
}

// Rebuilds the row as it was when the edit began, by laying the kept values over the current ones.
// post() hands it to writeUpdate() as the old row.
DataSet::Row DataSet::editOriginal() const
{
    Row row = m_rows->row(currentStorage());
    for (const auto &[field, value] : m_editOriginals)
        row[field] = value;
    return row;
}

void DataSet::forgetEditOriginals()
{
    // Resets just the flags that were set, so the cost follows the number of changed fields and
    // not the width of the row.
    for (const auto &kept : m_editOriginals)
        if (size_t(kept.first) < m_editKept.size())
            m_editKept[size_t(kept.first)] = false;
    m_editOriginals.clear();
}

void DataSet::edit()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    // With no row to edit, a new one is started, so callers have to expect the Insert state after
    // this call.
    if (rowCount() == 0) {
        insert();
        return;
    }
    fire(beforeEdit);
    forgetEditOriginals();
    m_modified = false;
    setState(State::Edit);
    fire(afterEdit);
}

void DataSet::insert()
{
    startInsert(false);
}

void DataSet::append()
{
    startInsert(true);
}

// Opens an empty row at the cursor or at the end. With three rows, no sort order and the cursor at
// 1, the row takes storage number 1, m_order goes from 0,1,2 to 0,2,3 and then to 0,1,2,3, and the
// return row becomes 2. The before handlers run while nothing has changed yet, so an exception
// from them stops the insert.
void DataSet::startInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    const int count = rowCount();
    const int position = atEnd ? count : std::max(m_current, 0);
    // Without an order the visible order is the storage order, so the row is stored where
    // it shows; with one it is stored last and sorted into place when posted.
    const int storage = (m_indexFields.empty() && position < count) ? m_order.at(position)
                                                                     : m_rows->rowCount();
    // Where a cancel returns to, corrected for the shift that the new row causes.
    int back = currentStorage();
    if (back >= storage)
        ++back;
    if (storage < m_rows->rowCount()) {
        for (int &o : m_order)
            if (o >= storage)
                ++o;
    }
    m_rows->insertRow(storage);
    m_order.insert(m_order.begin() + position, storage);
    m_pendingRow = storage;
    m_insertReturn = back;
    m_current = position;
    m_bof = m_eof = false;
    m_modified = false;
    m_state = State::Insert;
    // The row first, so an observer that hears the state sees the rows as they are.
    notifyInserted(position);
    notifyState();
    notifyCurrent();
    try {
        fire(onNewRecord);
    } catch (...) {
        // A handler may have cancelled the insert before throwing; then there is nothing left to
        // undo.
        if (m_state == State::Insert) {
            const int removed = discardInsert();
            m_state = State::Browse;
            notifyRemoved(removed);
            notifyState();
            notifyCurrent();
        }
        throw;
    }
    // Defaults set by OnNewRecord are no modification: leaving the row untouched drops it.
    m_modified = false;
    fire(afterInsert);
    fire(afterScroll);
}

// Undoes startInsert(): removes the pending row, closes the gap in the storage numbers and puts
// the cursor back on the row it came from. Gives the visible position that was removed, for
// notifyRemoved(), or -1 when no insert was pending. The caller has to change the state and tell
// the observers.
int DataSet::discardInsert()
{
    if (m_pendingRow < 0)
        return -1;
    const int storage = m_pendingRow;
    const int position = positionOf(storage);
    m_rows->eraseRow(storage);
    if (position >= 0)
        m_order.erase(m_order.begin() + position);
    for (int &o : m_order)
        if (o > storage)
            --o;
    int back = m_insertReturn;
    if (back > storage)
        --back;
    m_pendingRow = -1;
    m_insertReturn = -1;
    m_current = positionOf(back);
    // The return row is gone or there was none: stay as near as possible to the removed position.
    if (m_current < 0 && rowCount() > 0)
        m_current = std::clamp(position, 0, rowCount() - 1);
    m_bof = m_current <= 0;
    m_eof = rowCount() == 0;
    return position;
}

// Saves the current row and returns to Browse. If the write fails, the exception leaves the row in
// its edit state with its values, so they can be corrected and posted again.
void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // Values still in an editor belong to the row being posted.
    for (DataSetObserver *observer : QList<DataSetObserver *>(m_observers))
        if (!observer->updateRecord())
            throw SilentAbort();
    // Observers run foreign code and may have posted or cancelled the row themselves.
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(beforePost);
    for (;;) {
        if (m_state != State::Edit && m_state != State::Insert)
            return; // a BeforePost or OnPostError handler cancelled
        try {
            // Remembered separately for inserts and updates, since a subclass may override just
            // one of them. Once the base version has run, later posts skip copying the row.
            Writes &writes = m_state == State::Insert ? m_insertWrites : m_updateWrites;
            if (writes == Writes::Nothing)
                break; // kept in memory as it stands
            const int storage = currentStorage();
            Row row = m_rows->row(storage);
            // Kept for the comparison below, because the write may fill in values such as
            // defaults. Types are compared too, since QVariant treats an integer 1 and a double
            // 1.0 as equal.
            const Row written = row;
            m_defaultWriteRan = false;
            if (m_state == State::Insert)
                writeInsert(row);
            else
                writeUpdate(editOriginal(), row);
            writes = m_defaultWriteRan ? Writes::Nothing : Writes::Rows;
            row.resize(fieldCount());
            // Only what the database filled in or changed goes back into the row.
            for (int i = 0; i < fieldCount(); ++i)
                if (row.at(i).metaType() != written.value(i).metaType() || row.at(i) != written.value(i))
                    m_rows->set(storage, i, row.at(i));
            break;
        } catch (const DataError &error) {
            // Without a handler the original error goes on to the caller. Retry loops only while
            // the row is still being edited; any other choice ends in SilentAbort, which stops the
            // caller without an error display.
            PostErrorAction action = PostErrorAction::Fail;
            if (onPostError)
                onPostError(*this, error, action);
            const bool editing = m_state == State::Edit || m_state == State::Insert;
            if (action == PostErrorAction::Retry && editing)
                continue;
            if (action == PostErrorAction::Fail)
                throw;
            throw SilentAbort();
        }
    }
    // Storage numbers do not change when a row is sorted, so this one still names the row
    // afterwards.
    const int keep = currentStorage();
    m_pendingRow = -1;
    m_insertReturn = -1;
    forgetEditOriginals();
    m_modified = false;
    m_state = State::Browse;
    const int from = m_current;
    if (!m_indexFields.empty())
        placeRow(keep);
    // The move is told before the row change, because the latter already uses the new position.
    if (m_current != from)
        notifyMoved(from, m_current);
    notifyRow(m_current); // the write may have completed it (defaults)
    notifyState();
    notifyCurrent();
    fire(afterPost);
}

void DataSet::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    fire(beforeCancel);
    if (m_state == State::Insert) {
        const int removed = discardInsert();
        m_state = State::Browse;
        notifyRemoved(removed);
        notifyState();
        notifyCurrent();
    } else {
        const int storage = currentStorage();
        // Written straight into the store, so onFieldChange does not run for restored values.
        for (const auto &[field, value] : m_editOriginals)
            m_rows->set(storage, field, value);
        m_state = State::Browse;
        notifyState();
        notifyRow(m_current);
    }
    forgetEditOriginals();
    m_modified = false;
    fire(afterCancel);
}

// Deletes the current row, or just drops it when it is still being inserted. A modified edit is
// posted first, so a refused post also stops the deletion.
void DataSet::remove()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (rowCount() == 0)
        throw DataError(QStringLiteral("cannot delete: the dataset is empty"));
    checkBrowseMode();
    fire(beforeDelete);
    fire(beforeScroll);
    const int storage = currentStorage();
    writeDelete(m_rows->row(storage)); // a refusal propagates and changes nothing
    const int removed = m_current;
    m_rows->eraseRow(storage);
    m_order.erase(m_order.begin() + m_current);
    for (int &o : m_order)
        if (o > storage)
            --o;
    // The cursor keeps its position and so lands on the following row; after the last row is
    // deleted it moves to the new last one, or to -1 when none is left.
    if (m_current >= rowCount())
        m_current = rowCount() - 1;
    m_bof = m_current <= 0;
    m_eof = rowCount() == 0;
    notifyRemoved(removed);
    notifyCurrent();
    fire(afterDelete);
    fire(afterScroll);
}

// Ends an open edit: a modified row is posted, an untouched one is cancelled, so a new row holding
// only defaults disappears. It can throw and can change the cursor and the row count, so callers
// must read those afterwards.
void DataSet::checkBrowseMode()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

// ---- ordering -------------------------------------------------------------------------

void DataSet::setIndexFieldNames(const QString &names)
{
    // Names set while closed are only stored; open() resolves them and throws on an unknown field.
    if (!isActive()) {
        m_indexFieldNames = names;
        return;
    }
    std::vector<int> index = resolveIndex(m_fieldDefs, names); // throws, keeps the old order
    checkBrowseMode();
    m_indexFieldNames = names;
    m_indexFields = std::move(index);
    // Remembered by storage number, so the cursor follows the record and not the position.
    const int keep = currentStorage();
    sortRows();
    m_current = positionOf(keep);
    notifyChanged();
    notifyCurrent();
}

// Never calls two different rows equal, so std::sort gives a fixed result and placeRow() finds
// exactly one place.
bool DataSet::rowLess(int a, int b) const
{
    for (int f : m_indexFields) {
        const int c = m_rows->compare(a, b, f);
        if (c != 0)
            return c < 0;
    }
    return a < b; // stable: equal keys keep the storage (insertion) order
}

// Moves one changed row to its sorted place and sets the cursor on it, so it is meant for the
// current row. With keys 10, 20, 30 in storage rows 0, 1, 2, changing 10 to 25 turns the order
// 0,1,2 into 1,0,2 and the cursor into 1.
void DataSet::placeRow(int storageRow)
{
    // The other rows stay sorted by (keys, storage row); only this one moves.
    const int from = (m_current >= 0 && m_current < rowCount() && m_order[m_current] == storageRow)
                         ? m_current
                         : positionOf(storageRow);
    if (from < 0)
        return;
    // Taken out before the search, since its changed key would break the sorting that lower_bound
    // relies on.
    m_order.erase(m_order.begin() + from);
    const auto at = std::lower_bound(m_order.begin(), m_order.end(), storageRow,
                                     [this](int a, int b) { return rowLess(a, b); });
    m_current = int(at - m_order.begin());
    m_order.insert(at, storageRow);
}

// Rebuilds the order from nothing and leaves m_current alone; callers must set the cursor again.
void DataSet::sortRows()
{
    m_order.resize(size_t(m_rows->rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_indexFields.empty())
        return;
    const auto less = [this](int a, int b) { return rowLess(a, b); };
    // Rows read in the order asked for (a table's key order) need no second sort.
    if (!std::is_sorted(m_order.begin(), m_order.end(), less))
        std::sort(m_order.begin(), m_order.end(), less);
}

// ---- observers ------------------------------------------------------------------------

void DataSet::disableControls()
{
    // Calls nest, and each needs its own enableControls(). Notifications in between are dropped,
    // not queued; the last enable sends one dataSetChanged() in their place.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0)
        notifyChanged();
}

void DataSet::addObserver(DataSetObserver *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void DataSet::removeObserver(DataSetObserver *observer)
{
    m_observers.removeAll(observer);
}

// Observers may detach while being told; each is told only while still attached.
template<typename Call>
void DataSet::notifyObservers(Call call)
{
    if (m_disableCount > 0)
        return;
    // The loop runs over a copy, and each pointer is looked up in the live list before use, so an
    // observer that detached in the meantime is not called through a dangling pointer.
    const auto observers = m_observers;
    for (DataSetObserver *o : observers)
        if (m_observers.contains(o))
            call(o);
}

void DataSet::notifyChanged()
{
    notifyObservers([](DataSetObserver *o) { o->dataSetChanged(); });
}

void DataSet::notifyRow(int row)
{
    notifyObservers([row](DataSetObserver *o) { o->rowChanged(row); });
}

void DataSet::notifyInserted(int row)
{
    notifyObservers([row](DataSetObserver *o) { o->rowInserted(row); });
}

void DataSet::notifyRemoved(int row)
{
    // discardInsert() gives -1 when it removed nothing visible.
    if (row < 0)
        return;
    notifyObservers([row](DataSetObserver *o) { o->rowRemoved(row); });
}

void DataSet::notifyMoved(int from, int to)
{
    notifyObservers([from, to](DataSetObserver *o) { o->rowMoved(from, to); });
}

void DataSet::notifyCurrent()
{
    // The cursor is read anew for each observer, so if one moves it, the later ones get the new
    // position.
    notifyObservers([this](DataSetObserver *o) { o->currentChanged(m_current); });
}

void DataSet::notifyState()
{
    notifyObservers([](DataSetObserver *o) { o->stateChanged(); });
}

// Tells observers only of a real change. startInsert() and post() set m_state directly instead,
// because they must announce row changes before the state.
void DataSet::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}
