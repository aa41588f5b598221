// Cost of the objects-list tree model at fleet sizes of 1,000 to 100,000, with
// a proxy attached as a view would have: a rebuild (clear, silent appends,
// one announcement), three filters over a fully expanded tree, and 1,000 JSON
// updates by tag of random objects. Creating the items (with their JSON
// fields) is the owner's work and is timed apart.
// Run on demand; build with -DCMAKE_BUILD_TYPE=Release for meaningful figures.

#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// With 100 objects per group, 1,000 objects make 10 groups and 100,000 make 1,000 groups.
const int ObjectsPerGroup = 100;
// Group tags start here, so they never meet the object tags, which run from 1 to at most 100,000,
// or the top item's tag 0; group 1 gets tag 100000001.
const int GroupTagBase = 100000000;
// Used both as the number of update calls and as the number of lookup calls; the per-call figures
// divide by it.
const int Updates = 1000;
const int Rounds = 7;

// Sorts a copy and takes the element at size/2; for the 7 rounds that is index 3, the true middle.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Items in pre-order, as the objects list builds them: a top item, then each
// group followed by its objects. Second of each pair: index of the parent.
std::vector<std::pair<QmlTreeModelItem*, int>> makeItems(int objects)
{
    std::vector<std::pair<QmlTreeModelItem*, int>> items;
    // Objects plus one group per 100, plus the top item and one spare for a last partial group;
    // 1,000 objects reserve 1,012.
    items.reserve(objects + objects / ObjectsPerGroup + 2);
    // Parent index -1 marks the top item; rebuild turns it into a null parent.
    items.emplace_back(new QmlTreeModelItem(0, QStringLiteral("Все объекты")), -1);
    int group = -1;
    for (int id = 1; id <= objects; ++id) {
        // A group opens before objects 1, 101, 201 and so on; id 101 gives group number 1.
        if ((id - 1) % ObjectsPerGroup == 0) {
            const int number = (id - 1) / ObjectsPerGroup;
            items.emplace_back(new QmlTreeModelItem(
                                   GroupTagBase + number, QStringLiteral("Группа %1").arg(number)),
                0);
            // Remembered so the objects that follow point at this group; the group itself points
            // at index 0, the top item.
            group = int(items.size()) - 1;
        }
        auto* item = new QmlTreeModelItem(id, QStringLiteral("Объект %1").arg(id));
        // Object 13 gets speed 13, state 3 and idType 6, so the state filter below returns false
        // for it.
        item->setJsonValue(QStringLiteral("speed"), id % 120);
        item->setJsonValue(QStringLiteral("state"), id % 5);
        item->setJsonValue(QStringLiteral("idType"), id % 7);
        items.emplace_back(item, group);
    }
    return items;
}

void rebuild(QmlTreeModel& model, QmlTreeProxyModel& proxy,
    const std::vector<std::pair<QmlTreeModelItem*, int>>& items)
{
    model.clear();
    for (const auto& entry : items)
        model.appendItem(
            entry.first, entry.second < 0 ? nullptr : items[entry.second].first, false);
    model.notifyRowsInserted(0, -1);
    // Timed with the rebuild, so the proxy's first response to the reset is part of the figure.
    proxy.rowCount(); // what the view asks first
}

void addFilters(QmlTreeModel& model)
{
    // Called every round, so clearing first keeps the set at these three predicates.
    model.clearFilters();
    model.addFilter([](const QmlTreeModelItem* item) {
        return item->jsonValue(QStringLiteral("state")).toInt() != 3;
    });
    model.addFilter([](const QmlTreeModelItem* item) {
        return item->jsonValue(QStringLiteral("idType")).toInt() != 2;
    });
    // Matches names ending in 9, such as object 19 or group 9.
    model.addFilter([](const QmlTreeModelItem* item) { return !item->name().endsWith('9'); });
}

void expandAll(QmlTreeModel& model)
{
    // Rows without children are skipped; expandRow gets a column-0 index built from the row.
    for (int row = 0; row < model.itemCount(); ++row) {
        if (!model.itemAt(row)->children().isEmpty())
            model.expandRow(model.index(row, 0));
    }
}

// The ms fields hold the time of one whole operation, the us fields the time of one call.
struct Figures
{
    double itemsMs;
    double rebuildMs;
    double filterMs;
    double updateUs;
    double lookupUs;
};

Figures measure(int objects)
{
    QmlTreeModel model;
    QmlTreeProxyModel proxy;
    proxy.setSourceModel(&model);
    QElapsedTimer timer;
    std::vector<double> itemTimes, rebuilds, filters, updates, lookups;
    // Accumulates the looked-up pointers so the lookup results are used.
    qint64 sink = 0;

    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        // The items are created anew each round and timed on their own, outside the rebuild.
        const auto items = makeItems(objects);
        itemTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        rebuild(model, proxy, items);
        rebuilds.push_back(timer.nsecsElapsed() / 1e6);

        // Expanding and installing the filters stay outside the timer; only applyFilters is
        // measured.
        expandAll(model); // every row visible: the proxy's worst case
        addFilters(model);
        timer.start();
        model.applyFilters();
        filters.push_back(timer.nsecsElapsed() / 1e6);

        // Seeded from size and round: runs repeat exactly, while rounds and sizes draw different
        // tags.
        QRandomGenerator random(quint32(objects + round));
        std::vector<int> tags(Updates);
        for (int& tag : tags)
            tag = 1 + int(random.bounded(quint32(objects)));
        timer.start();
        for (int i = 0; i < Updates; ++i)
            model.setItemJsonValue(tags[i], QStringLiteral("speed"), i % 120);
        // Nanoseconds over 1e3 give microseconds, over 1,000 updates the cost of one; a 2,500,000
        // ns loop gives 2.5 us.
        updates.push_back(timer.nsecsElapsed() / 1e3 / Updates);

        // A second draw from the same generator, so the lookups use tags other than the update
        // sequence.
        for (int& tag : tags)
            tag = 1 + int(random.bounded(quint32(objects)));
        timer.start();
        for (int i = 0; i < Updates; ++i)
            sink += reinterpret_cast<quintptr>(model.itemByTag(tags[i]));
        lookups.push_back(timer.nsecsElapsed() / 1e3 / Updates);
    }
    if (sink == 42)
        QTextStream(stdout) << ""; // keeps the lookups from being optimised away
    return { median(itemTimes), median(rebuilds), median(filters), median(updates),
        median(lookups) };
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Formats critical messages as their text and every other message as an empty string, so log
    // output does not mix its text into the table.
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    QTextStream out(stdout);
    out << "Tree model with proxy; groups of " << ObjectsPerGroup << " objects; median of "
        << Rounds << " rounds\n";
    out << "items: creating the items with 3 JSON fields (owner's work)\n"
        << "rebuild: clear + silent appends + notifyRowsInserted + first proxy read\n"
        << "filters: applyFilters with 3 filters, tree fully expanded\n"
        << "update: setItemJsonValue by tag, random objects; lookup: itemByTag alone\n";
    // Each item is padded to 11 characters; the width is reset to 0 before the newline.
    out << qSetFieldWidth(11) << "objects"
        << "items ms"
        << "rebuild ms"
        << "filters ms"
        << "update us"
        << "lookup us" << qSetFieldWidth(0) << "\n";
    const int sizes[] = { 1000, 10000, 100000 };
    QHash<int, Figures> figures;
    for (int objects : sizes) {
        const Figures f = measure(objects);
        figures.insert(objects, f);
        out << qSetFieldWidth(11) << objects << fixed(f.itemsMs, 2) << fixed(f.rebuildMs, 2)
            << fixed(f.filterMs, 2) << fixed(f.updateUs, 3) << fixed(f.lookupUs, 3)
            << qSetFieldWidth(0) << "\n";
        out.flush();
    }
    const Figures small = figures.value(1000);
    const Figures large = figures.value(100000);
    const Figures mid = figures.value(10000);
    // A ratio near 1 means the update cost does not grow with the fleet; 3 us against 2 us gives
    // 1.50.
    out << "update cost ratio 100000/1000: " << fixed(large.updateUs / small.updateUs, 2)
        << " (target at most 2)\n";
    out << "tag lookup cost ratio 100000/1000: " << fixed(large.lookupUs / small.lookupUs, 2)
        << "\n";
    out << "10000 objects, rebuild + filters: " << fixed(mid.rebuildMs + mid.filterMs, 2)
        << " ms (frame budget 16 ms); with creating the items: "
        << fixed(mid.itemsMs + mid.rebuildMs + mid.filterMs, 2) << " ms\n";
    return 0;
}
