#pragma once

// The same operations on two sizes of the unit side by side: how each grows against the
// rows it reads, and how the whole-unit load's memory grows against the rows it shows.

#include <QString>

#include <vector>

namespace bench {

struct ScaleFigure
{
    QString engine;
    QString unit;           ///< the UnitShape's name
    QString operation;
    double ms = 0;
    double qtFloorMs = 0;   ///< 0: none
    double capiFloorMs = 0; ///< 0: none
    double scanMs = 0;      ///< one scan of the year's rows, the same run (QtSql / C API)
    double scanCapiMs = 0;
    qint64 rowsRead = 0;    ///< what it must read: the year's rows, or one organisation's
    qint64 rowsReturned = 0;
};

struct ScaleMemory
{
    QString engine;
    QString unit;
    qint64 peak = 0, baseline = 0; ///< peak RSS of the child with and without the load
    qint64 raw = 0;                ///< raw bytes of the rows its statements return
    qint64 rowsShown = 0;          ///< sheet rows and detail lines
    qint64 rowsRead = 0;           ///< the year's amount rows
};

class ScaleTable
{
public:
    void add(const ScaleFigure &figure) { m_figures.push_back(figure); }
    void add(const ScaleMemory &memory) { m_memory.push_back(memory); }
    /// A line under the tables, e.g. the load average of a run.
    void addNote(const QString &note) { m_notes.push_back(note); }
    bool empty() const { return m_figures.empty() && m_memory.empty(); }
    /// Each operation measured on both units, \a small against \a big, per engine; the
    /// labels head the columns ("1M").
    QString markdown(const QString &small, const QString &big, const QString &smallLabel, const QString &bigLabel) const;

private:
    std::vector<ScaleFigure> m_figures;
    std::vector<ScaleMemory> m_memory;
    std::vector<QString> m_notes;
};

} // namespace bench
