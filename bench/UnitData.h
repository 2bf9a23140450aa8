#pragma once

// A whole accounting unit for the entry and report benchmarks: organisations in three
// levels, items in 类/款/项, projects with special ones, funding sources, and two years of
// budget lines with their split by source. Written with bound multi-row INSERTs in one
// transaction (COPY on PostgreSQL), so the large unit takes seconds.

#include "platform/data/Connection.h"

#include <QString>

namespace bench {

struct UnitShape
{
    QString name;
    int topOrganisations = 0;     ///< first level (groups)
    int groupsPerTop = 0;         ///< second level (groups)
    int leafOrganisations = 0;    ///< third level, spread over the second-level groups
    int itemClasses = 0;          ///< 类
    int sectionsPerClass = 0;     ///< 款
    int leafItems = 0;            ///< 项, spread over the 款
    int projectGroups = 0;
    int leafProjects = 0;         ///< spread over the groups
    int specialProjects = 0;      ///< the first leaves of every group, this many in all
    int sourceGroups = 0;
    int sourcesPerGroup = 0;      ///< leaves; sourceGroups * (1 + this) sources in all
    int projectsPerOrganisation = 0;
    int itemsPerOrganisation = 0;
    /// One organisation (the first leaf) holds this many projects x 64 items instead, plus
    /// four detail lines on each of four special projects: the save of 10,000 amount rows.
    int bigProjects = 0;

    /// About the size of the demo's larger unit.
    static UnitShape demo();
    /// 500 organisations, 300 items, 200 projects (20 special), 32 sources, about
    /// 1,000,000 budget lines and as many source lines a year.
    static UnitShape large();
    /// Ten times the large unit's organisations: about 10,000,000 budget lines a year.
    static UnitShape huge();

    int organisations() const { return topOrganisations * (1 + groupsPerTop) + leafOrganisations; }
    int items() const { return itemClasses * (1 + sectionsPerClass) + leafItems; }
    int projects() const { return projectGroups + leafProjects; }
    int sources() const { return sourceGroups * (1 + sourcesPerGroup); }
};

struct UnitFacts
{
    qint64 budgetLinesPerYear = 0;   ///< CFB_BUDEXT rows of this year
    QString typicalOrganisation;     ///< a leaf of projectsPerOrganisation x itemsPerOrganisation
    QString bigOrganisation;         ///< the leaf with bigProjects x 64 cells
    qint64 bigCells = 0;             ///< its amount rows (CFB_BUDEXT) this year
};

constexpr int ThisYear = 2025;

/// Writes the unit \a inc (SYS_INC must hold it; the module's tables must exist).
UnitFacts writeUnit(Connection &connection, int inc, const UnitShape &shape);

} // namespace bench
