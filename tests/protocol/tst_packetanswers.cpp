/*
 * Checks how a received packet becomes a payload. readAnswer and isFailureAnswer must tell a
 * locally made connection failure or a server error code apart from an empty but valid answer.
 * They must also drop a truncated payload or one missing required fields, and leave nothing of the
 * caller's earlier content behind. TableAnswer wraps a table answer and reads cells by row and
 * column. It gives zero or an empty string for a cell of another kind, a missing cell or an
 * out-of-range position.
 */
#include "wirehelpers.h"

#include "device.pb.h"
#include "packet.pb.h"
#include "packetresult.h"
#include "tableanswer.h"

#include <QtTest>

namespace {

// SerializePartialAsString encodes even with required fields unset, which the malformed cases
// below need.
PBPacket answerPacket(const google::protobuf::Message& payload)
{
    PBPacket packet;
    packet.set_uid(12);
    packet.set_type(PTTable);
    packet.set_data(payload.SerializePartialAsString());
    return packet;
}

// What the client makes up when a request cannot go out or the socket drops.
PBPacket localFailure()
{
    // It has no data at all, so its empty payload alone cannot set it apart from a genuine empty
    // table.
    PBPacket packet;
    packet.set_uid(12);
    packet.set_type(PTGetTable);
    packet.set_errorcode(PEConnection);
    packet.set_errorstring("Connection error: socket is not valid");
    return packet;
}

// Each call appends a cell, so the call order sets the column index.
PBTableCell* addCell(PBTableRow* row)
{
    return row->add_values();
}

} // namespace

class TestPacketAnswers : public QObject
{
    Q_OBJECT
private slots:
    void failureIsNotAnEmptyAnswer()
    {
        // Both carry no rows; only one of them may empty a cached table.
        PBTable rows;
        // Both calls end with no rows; only the returned status separates them.
        QCOMPARE(readAnswer(localFailure(), &rows), AnswerStatus::Failure);
        QCOMPARE(readAnswer(answerPacket(PBTable()), &rows), AnswerStatus::Ok);
        QCOMPARE(rows.rows_size(), 0);

        QVERIFY(isFailureAnswer(localFailure()));
        QVERIFY(!isFailureAnswer(answerPacket(PBTable())));
    }

    void failureStatus_data()
    {
        QTest::addColumn<bool>("hasErrorCode");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("failure");
        QTest::newRow("no error code") << false << 0 << false;
        QTest::newRow("connection error") << true << int(PEConnection) << true;
        QTest::newRow("database error") << true << int(PEDatabase) << true;
        // 0 is PENoError: a server may send it with its data.
        QTest::newRow("error code present as 0") << true << int(PENoError) << false;
        // Any non-zero code is a failure, even one the enumeration does not name.
        QTest::newRow("error code outside the enumeration") << true << 77 << true;
    }
    void failureStatus()
    {
        QFETCH(bool, hasErrorCode);
        QFETCH(int, errorCode);
        QFETCH(bool, failure);

        PBDevGroups groups;
        PBDevGroup* group = groups.add_groups();
        group->set_id(1);
        group->set_name("a");
        PBPacket packet = answerPacket(groups);
        // An unset code and an explicit 0 must read alike.
        if (hasErrorCode)
            packet.set_errorcode(errorCode);

        PBDevGroups read;
        // The target already holds an entry, so the last check can tell cleared from untouched: a
        // failure leaves 0 groups, a success leaves the 1 parsed group, not 2.
        read.add_groups()->set_id(99);
        QCOMPARE(readAnswer(packet, &read) == AnswerStatus::Failure, failure);
        QCOMPARE(isFailureAnswer(packet), failure);
        // Never the previous content: a failure leaves nothing behind to apply.
        QCOMPARE(read.groups_size(), failure ? 0 : 1);
    }

    void malformedPayloadIsDroppedWhole()
    {
        PBDevGroups groups;
        PBDevGroup* group = groups.add_groups();
        group->set_id(1);
        group->set_name("kept?");
        // This second group has an id but no name, so the warning names groups[1].name.
        groups.add_groups()->set_id(2);

        PBDevGroups read;
        // ignoreMessage also fails the test if the warning never comes, so it pins the exact
        // wording.
        QTest::ignoreMessage(QtWarningMsg,
            "[Protocol] Dropped a PBDevGroups payload missing required fields: "
            "groups[1].name");
        QCOMPARE(readAnswer(answerPacket(groups), &read), AnswerStatus::Malformed);
        QCOMPARE(read.groups_size(), 0);

        PBPacket truncated = answerPacket(groups);
        // Five bytes are fewer than the first group's encoding alone, so the wire parse runs out
        // of input.
        truncated.set_data(truncated.data().substr(0, 5));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^\\[Protocol\\] Dropped a malformed"));
        QCOMPARE(readAnswer(truncated, &read), AnswerStatus::Malformed);
        // read was already empty; this checks that nothing partial was merged in.
        QCOMPARE(read.groups_size(), 0);
    }

    void tableCellsByPosition()
    {
        PBTable table;
        PBTableRow* row = table.add_rows();
        addCell(row)->set_vint(7);
        addCell(row)->set_vstring("Маршрут \"1\"");
        addCell(row)->set_vdouble(12.5);
        addCell(row)->set_vunixtime(4000000000u);
        addCell(row)->set_vint64(qint64(1) << 40);
        addCell(row)->set_vbool(true);
        addCell(row)->set_vinterval(-30);
        // A cell with no value set, then a second row with no cells.
        addCell(row);
        table.add_rows();

        const TableAnswer answer(answerPacket(table));
        QCOMPARE(answer.status(), AnswerStatus::Ok);
        QCOMPARE(answer.rowCount(), 2);
        QCOMPARE(answer.cellCount(0), 8);
        QCOMPARE(answer.cellCount(1), 0);

        QCOMPARE(answer.intAt(0, 0), 7);
        QCOMPARE(answer.stringAt(0, 1), QString::fromUtf8("Маршрут \"1\""));
        QCOMPARE(answer.doubleAt(0, 2), 12.5);
        // 4000000000 is beyond the signed 32-bit range, so the read must stay unsigned.
        QCOMPARE(answer.unixTimeAt(0, 3), 4000000000u);
        QCOMPARE(answer.int64At(0, 4), qint64(1) << 40);
        QCOMPARE(answer.boolAt(0, 5), true);
        QCOMPARE(answer.intervalAt(0, 6), -30);
    }

    // A cell of another case, an empty cell, a short row and a missing row
    // all read as zero: the column order is an agreement, not a guarantee.
    void unexpectedCellsReadAsZero_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Column 1 holds the text "12"; reading it as a number gives 0, so no text is converted.
        QTest::newRow("string cell read as number") << 0 << 1;
        QTest::newRow("cell with no value") << 0 << 2;
        QTest::newRow("past the row's end") << 0 << 3;
        QTest::newRow("negative column") << 0 << -1;
        QTest::newRow("missing row") << 1 << 0;
        QTest::newRow("negative row") << -1 << 0;
    }
    void unexpectedCellsReadAsZero()
    {
        QFETCH(int, row);
        QFETCH(int, column);

        PBTable table;
        PBTableRow* first = table.add_rows();
        addCell(first)->set_vint(5);
        addCell(first)->set_vstring("12");
        addCell(first);
        const TableAnswer answer(table);

        QCOMPARE(answer.intAt(row, column), 0);
        QCOMPARE(answer.doubleAt(row, column), 0.0);
        QCOMPARE(answer.unixTimeAt(row, column), 0u);
        QCOMPARE(answer.int64At(row, column), qint64(0));
        QCOMPARE(answer.boolAt(row, column), false);
        QCOMPARE(answer.intervalAt(row, column), 0);
        // Row 0, column 1 is a real string cell, so only there is the empty-string check skipped.
        if (column != 1 || row != 0)
            QCOMPARE(answer.stringAt(row, column), QString());
    }

    void numberCellReadAsTextIsEmpty()
    {
        PBTable table;
        addCell(table.add_rows())->set_vint(3);
        // An int cell reads as empty text, not as "3".
        QCOMPARE(TableAnswer(table).stringAt(0, 0), QString());
    }

    void failedTableCall()
    {
        // A failed answer has no rows, and reads at any position still return 0.
        const TableAnswer failed(localFailure());
        QCOMPARE(failed.status(), AnswerStatus::Failure);
        QVERIFY(!failed.isOk());
        QCOMPARE(failed.rowCount(), 0);
        QCOMPARE(failed.intAt(0, 0), 0);

        PBTable table;
        // The column has a name but no type, so the whole table payload is dropped even though a
        // row was encoded.
        table.add_fields()->set_name("id");
        addCell(table.add_rows())->set_vint(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Protocol\\] Dropped a PBTable"));
        const TableAnswer malformed(answerPacket(table));
        QCOMPARE(malformed.status(), AnswerStatus::Malformed);
        QCOMPARE(malformed.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPacketAnswers)
#include "tst_packetanswers.moc"
