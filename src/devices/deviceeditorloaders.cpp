// The device editor's cache readers.
#include "dialogdeviceeditor.h"

#include "sqlquery.h"

namespace {
// Both helpers look a column up by name in the current row, so they work whatever the column order
// in the select.
std::string text(const SqlQuery& query, const char* column)
{
    return query.value(QString::fromLatin1(column)).toString().toStdString();
}

int integer(const SqlQuery& query, const char* column)
{
    return query.value(QString::fromLatin1(column)).toInt();
}
} // namespace

void DialogDeviceEditor::dbLoadDevGroups(QSqlDatabase* db, PBDevGroups* groups)
{
    // Each loader clears its output first, so a failed query leaves it empty rather than holding
    // the previous load.
    groups->Clear();
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("select id_dev_group, name from dev_groups order by name")))
        return;
    // Rows arrive sorted by name, and the message keeps that order.
    while (query.next()) {
        PBDevGroup* group = groups->add_groups();
        group->set_id(integer(query, "id_dev_group"));
        group->set_name(text(query, "name"));
    }
}

// Same pattern as the groups: one PBDevType per row, with only id and name.
void DialogDeviceEditor::dbLoadDevTypes(QSqlDatabase* db, PBDevTypes* types)
{
    types->Clear();
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("select id_dev_type, name from dev_types order by name")))
        return;
    while (query.next()) {
        PBDevType* type = types->add_devtypes();
        type->set_id(integer(query, "id_dev_type"));
        type->set_name(text(query, "name"));
    }
}

void DialogDeviceEditor::dbLoadInfoFields(
    QSqlDatabase* db, PBInfoFields* fields, const int& fieldType)
{
    fields->Clear();
    SqlQuery query(db);
    // fieldType -1 loads every info field; any other value loads only the fields of that type.
    if (fieldType == -1) {
        query.prepare(QStringLiteral(
            "select id_field, name, field_type from object_info_fields order by name"));
    } else {
        query.prepare(QStringLiteral("select id_field, name, field_type from object_info_fields "
                                     "where field_type = ? order by name"));
        // The type is bound as a parameter rather than pasted into the SQL text.
        query.addBindValue(fieldType);
    }
    if (!query.exec())
        return;
    while (query.next()) {
        PBInfoField* field = fields->add_fields();
        field->set_id(integer(query, "id_field"));
        field->set_name(text(query, "name"));
        // field_type is copied as well, which matters when fieldType is -1 and the result mixes
        // types.
        field->set_type(integer(query, "field_type"));
    }
}

void DialogDeviceEditor::dbLoadDevice(QSqlDatabase* db, PBDevice* device, const int& idDev)
{
    device->Clear();
    SqlQuery query(db);
    query.prepare(QStringLiteral("select name, id_dev_group, id_dev_type, serial, sim1, sim2, "
                                 "id_icon, id_profile_parking, tm_install from device "
                                 "where id_dev = ?"));
    query.addBindValue(idDev);
    // An unknown id or a failed query leaves the device cleared with iddev 0, so iddev shows
    // whether anything loaded.
    if (!query.exec() || !query.next())
        return;
    // iddev comes from the argument, not from the row.
    device->set_iddev(idDev);
    device->set_name(text(query, "name"));
    device->set_serial(text(query, "serial"));
    device->set_sim1(text(query, "sim1"));
    device->set_sim2(text(query, "sim2"));
    device->set_iddevtype(integer(query, "id_dev_type"));
    device->set_iddevgroup(integer(query, "id_dev_group"));
    device->set_idicon(integer(query, "id_icon"));
    device->set_idprofileparking(integer(query, "id_profile_parking"));
}

void DialogDeviceEditor::dbLoadDeviceInfoRows(
    QSqlDatabase* db, PBDeviceInfoRows* rows, const int& idDev, const int& fieldType)
{
    rows->Clear();
    // iddev is set before the query runs, so even a failed load returns the requested id with no
    // rows.
    rows->set_iddev(idDev);
    SqlQuery query(db);
    if (fieldType == -1) {
        // The inner join keeps only the values whose field still exists in object_info_fields.
        query.prepare(QStringLiteral("select id, id_field, value from object_info a "
                                     "join object_info_fields b using (id_field) where id_dev = ?"));
        query.addBindValue(idDev);
    } else {
        query.prepare(QStringLiteral("select id, id_field, value from object_info a "
                                     "join object_info_fields b using (id_field) "
                                     "where id_dev = ? and b.field_type = ?"));
        // Bind values are positional: idDev fills the first placeholder and fieldType the second,
        // so their order must follow the SQL.
        query.addBindValue(idDev);
        query.addBindValue(fieldType);
    }
    if (!query.exec())
        return;
    while (query.next()) {
        PBDeviceInfoRow* row = rows->add_rows();
        row->set_id(integer(query, "id"));
        row->set_idfield(integer(query, "id_field"));
        row->set_value(text(query, "value"));
    }
}

void DialogDeviceEditor::dbLoadParkingConfigs(QSqlDatabase* db, QList<PBParkingConfig>* list)
{
    list->clear();
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("select id, name, max_speed, max_radius, min_satellites, "
                                   "move_interval, park_interval, min_distance "
                                   "from profile_parking order by name")))
        return;
    while (query.next()) {
        PBParkingConfig config;
        config.set_id(integer(query, "id"));
        config.set_name(text(query, "name"));
        // The limits are taken as whole numbers.
        config.set_maxspeed(integer(query, "max_speed"));
        config.set_maxradius(integer(query, "max_radius"));
        config.set_minsatellites(integer(query, "min_satellites"));
        config.set_moveinterval(integer(query, "move_interval"));
        config.set_parkinterval(integer(query, "park_interval"));
        config.set_mindistance(integer(query, "min_distance"));
        // append stores a copy of the config, so one stack object per row is enough.
        list->append(config);
    }
}
