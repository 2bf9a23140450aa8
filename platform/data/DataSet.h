#pragma once

#include "DataError.h"
#include "Field.h"
#include "tarnwick_data_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
namespace tw::data { class RowStore; }

/// Told by a dataset about changes, unless controls are disabled. Grids implement it.
class TW_DATA_EXPORT DataSetObserver
{
public:
    virtual ~DataSetObserver();
    /// All rows may have changed: the dataset opened, closed, was read again or reordered,
    /// or controls were enabled again.
    virtual void dataSetChanged() = 0;
    /// The values of one row (0-based, in the current order, see rowCount()) changed.
    virtual void rowChanged(int row) = 0;
    /// A row now stands at \a row (an insert or append, posted or not); rows from there on
    /// moved down by one. An observer that does not follow rows refreshes all of them.
    virtual void rowInserted(int row) { Q_UNUSED(row); dataSetChanged(); }
    /// The row at \a row is gone (deleted, or an insert cancelled); rows after it moved up.
    virtual void rowRemoved(int row) { Q_UNUSED(row); dataSetChanged(); }
    /// The row at \a from now stands at \a to (a posted row taking its ordered place).
    virtual void rowMoved(int from, int to) { Q_UNUSED(from); Q_UNUSED(to); dataSetChanged(); }
    /// The cursor moved to another row (0-based), or -1 when there is none.
    virtual void currentChanged(int row) = 0;
    /// The state (browse, edit, insert, inactive) changed.
    virtual void stateChanged() = 0;
    /// The dataset is about to post its current row: store any value still being typed.
    /// Return false to stop the post (the value typed was refused and reported).
    virtual bool updateRecord() { return true; }
};

/// The base of every dataset: field definitions, rows held in memory, a cursor, the
/// browse/edit/insert states and the events of a VCL-style dataset, in the order that
/// docs/dataset.md fixes. Derived classes say where rows come from and how they are written.
class TW_DATA_EXPORT DataSet : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class PostErrorAction { Fail, Abort, Retry };
    enum LocateOption { NoLocateOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    using Row = QList<QVariant>;
    using Handler = std::function<void(DataSet &)>;
    using PostErrorHandler = std::function<void(DataSet &, const DataError &, PostErrorAction &)>;
    using FieldChangeHandler = std::function<void(DataSet &, Field &)>;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // Events. A handler may throw to refuse (Before...) or to stop the operation.
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;
    PostErrorHandler onPostError;
    /// Runs after a field of the current row was set.
    FieldChangeHandler onFieldChange;

    /// Fields whose values as read must still be in the database when a changed row is
    /// written to it (an optimistic check inside the UPDATE; the changed fields are always
    /// checked). A window names the fields it shows, so a second window or operator never
    /// overwrites what the first stored: the write fails with DataError::Kind::Changed.
    void setUpdateCheckFields(const QStringList &names) { m_updateCheckFields = names; }
    QStringList updateCheckFields() const { return m_updateCheckFields; }

    /// The database of a Table or Query; the host attaches it to a form's datasets.
    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }

    void open();
    void close();
    void setActive(bool active) { active ? open() : close(); }
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    /// Re-reads the rows (close and open without the events' side effects on position:
    /// the cursor returns to the row with the same key, or the same record number).
    void refresh();

    // Fields, by name without regard to case.
    int fieldCount() const { return int(m_fieldDefs.size()); }
    const FieldDef &fieldDef(int index) const { return m_fieldDefs.at(index); }
    const QList<FieldDef> &fieldDefs() const { return m_fieldDefs; }
    int fieldIndex(const QString &name) const; ///< -1 when absent
    std::optional<Field> findField(const QString &name);
    Field fieldByName(const QString &name); ///< throws DataError when absent
    Field field(int index);

    // Cursor. Record numbers are 1-based; the record count leaves out an unposted insert.
    int recordCount() const;
    int recNo() const;
    void setRecNo(int recNo);
    bool isEmpty() const { return rowCount() == 0; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    /// Moves to the first row, in the current order, whose field equals \a key (or begins with
    /// it, with PartialKey). Returns false and stays put when there is none.
    bool locate(const QString &fieldName, const QVariant &key, int options = NoLocateOptions);

    // Editing.
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    /// Deletes the current row (Delete of a VCL dataset; in Insert state it cancels).
    void remove();
    /// Posts a pending change, if any (the implicit post of every row change). A pending
    /// Edit or Insert in which no field was set since Edit (or since OnNewRecord) is
    /// cancelled instead, as a VCL dataset does.
    void checkBrowseMode();
    /// Whether a field was set since Edit, or since OnNewRecord of an Insert.
    bool modified() const { return m_modified; }

    /// Semicolon-separated field names that order the rows; empty is insertion order.
    void setIndexFieldNames(const QString &names);
    QString indexFieldNames() const { return m_indexFieldNames; }

    /// Nesting counter: while disabled, observers hear nothing; events still fire.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // Rows for painting, without moving the cursor: rowCount() includes an unposted
    // insert; row indexes are 0-based in the current order.
    int rowCount() const { return int(m_order.size()); }
    int currentRow() const { return m_current; }
    QVariant valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;

protected:
    /// Reads the field definitions and rows (Query, Table) or makes them (MemDataSet):
    /// \a rows is reset to \a defs and the rows appended to it.
    virtual void readRows(QList<FieldDef> &defs, tw::data::RowStore &rows) = 0;
    /// Writes a new row; may complete \a row with values the database set. Throws DataError.
    /// An override never calls these defaults, which store nothing: post() learns from
    /// them that the rows stay in memory, and then stops copying each row to hand it over.
    virtual void writeInsert(Row &row);
    /// Writes a changed row; \a old holds the values as read. Throws DataError.
    virtual void writeUpdate(const Row &old, Row &row);
    /// Removes a row from storage. Throws DataError.
    virtual void writeDelete(const Row &row);
    /// Fields that identify a row, for refresh() to find the current row again; empty
    /// means that refresh() keeps the record number.
    virtual QStringList keyFieldNames() const { return {}; }

    /// Converts a value to the stored form of a field type (QString, bool, qlonglong,
    /// Currency, double, QDateTime); throws DataError on text that is not a number.
    static QVariant normalise(const FieldDef &def, const QVariant &value);
    /// Removes every row and drops a pending change without events; the dataset stays
    /// open in Browse and observers refresh once. Throws DataError when closed.
    void clearRows();

private:
    friend class Field;
    QVariant currentValue(int field) const;
    void setCurrentValue(int field, const QVariant &value);
    void checkActive() const;
    void startInsert(bool atEnd);
    /// Removes the pending insert; returns the position it stood at (-1 when none).
    int discardInsert();
    // Scroll events and the move, unless the row stays; sets the BOF/EOF flags.
    void moveTo(int row, bool bof, bool eof);
    void sortRows();
    bool rowLess(int storageA, int storageB) const;
    void placeRow(int storageRow); // moves a posted row to its ordered place, cursor on it
    int positionOf(int storageRow) const;
    int currentStorage() const { return m_current >= 0 ? m_order.at(m_current) : -1; }
    static std::vector<int> resolveIndex(const QList<FieldDef> &defs, const QString &names);
    /// Drops the pending edit or insert bookkeeping (not the rows).
    void forgetChange();
    void adoptFieldDefs(const QList<FieldDef> &defs);
    /// Before a field of the row in Edit is first set: keeps the value it had.
    void keepEditOriginal(int field);
    /// The row in Edit as it was before Edit.
    Row editOriginal() const;
    void forgetEditOriginals();
    /// Drops every row and the cursor, with any pending change.
    void emptyRows();
    template<typename Call>
    void notifyObservers(Call call);
    void notifyChanged();
    void notifyRow(int row);
    void notifyInserted(int row);
    void notifyRemoved(int row);
    void notifyMoved(int from, int to);
    void notifyCurrent();
    void notifyState();
    void setState(State state);
    void fire(const Handler &handler) { if (handler) handler(*this); }

    Connection *m_connection = nullptr;
    QStringList m_updateCheckFields;
    State m_state = State::Inactive;
    QList<FieldDef> m_fieldDefs;
    std::unique_ptr<tw::data::RowStore> m_rows; // storage, by column; a pending insert lives here too
    std::vector<int> m_order;         // visible order: indexes into m_rows
    int m_current = -1;               // index into m_order
    int m_insertReturn = -1;          // storage row to return to when an insert is cancelled
    int m_pendingRow = -1;            // storage row of the pending insert
    bool m_modified = false;
    std::vector<std::pair<int, QVariant>> m_editOriginals; // fields set since Edit, as they were
    std::vector<bool> m_editKept;     // per field: in m_editOriginals
    // Field names to indexes, built at the first lookup after the fields changed.
    enum class FieldNameLookup : std::uint8_t { Unbuilt, Hashed, Scan };
    mutable FieldNameLookup m_fieldNameLookup = FieldNameLookup::Unbuilt;
    mutable QHash<QString, int> m_fieldNames; // names as written and lower-case
    // Whether this dataset's inserts and updates store anything, learnt at the first post.
    enum class Writes : std::uint8_t { Unknown, Nothing, Rows };
    Writes m_insertWrites = Writes::Unknown;
    Writes m_updateWrites = Writes::Unknown;
    bool m_defaultWriteRan = false;
    bool m_eof = true;
    bool m_bof = true;
    QString m_indexFieldNames;
    std::vector<int> m_indexFields;
    int m_disableCount = 0;
    QList<DataSetObserver *> m_observers;
};
