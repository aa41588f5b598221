#ifndef TRASVIO_TEST_OBJECTVIEWSSEED_H
#define TRASVIO_TEST_OBJECTVIEWSSEED_H

#include "temporarycache.h"

// A small fleet in a cache made from the template, as the objects list
// writes it: two groups that share a name, an object without a group, one
// in a group that is not cached, information rows with a questionnaire,
// types and live states.
//
//   group 5 "Грузовые": 10 "КАМАЗ 1" (type 1, icon 3), 11 "камаз 2" (type 2)
//   group 6 "Грузовые": 12 "МАЗ" (type 1, sim2 79005556677)
//   group 0:            13 "Трактор" (serial "ab_1%")
//   group 99 (unknown): 14 "Потерянный"
inline bool seedObjectViewsCache(TemporaryCache& cache)
{
    const QStringList statements = {
        "insert into dev_groups (id_dev_group, name) values (5,'Грузовые'),(6,'Грузовые')",
        "insert into dev_types (id_dev_type, name) values (1,'Teltonika FMB'),(2,'Галилео')",
        "insert into device (id_dev, name, id_dev_group, id_dev_type, id_icon, serial, sim1, sim2, "
        "id_update_base) values "
        "(10,'КАМАЗ 1',5,1,3,'356001','79001112233',NULL,1),"
        "(11,'камаз 2',5,2,4,'356002','79002223344',NULL,1),"
        "(12,'МАЗ',6,1,4,'357003','79003334455','79005556677',1),"
        "(13,'Трактор',0,2,5,'ab_1%','',NULL,1),"
        "(14,'Потерянный',99,1,5,'358005','',NULL,1)",
        "insert into object_info_fields (id_field, name, field_type) values "
        "(1,'Водитель',1),(2,'Гос. номер',1),(3,'Служебное',1),(22,'Анкета',2),"
        "(23,'Служебное 23',1),(27,'Служебное 27',1),(28,'Группа',1),(29,'Служебное 29',1),"
        "(40,'Цвет',7)",
        "insert into object_info (id, id_dev, id_field, value) values "
        "(1,10,2,'А123ВС 77'),(2,10,1,'Иванов'),(3,10,22,'<b>Стаж</b> 10 лет'),"
        "(4,10,3,'x'),(5,10,23,'x'),(6,10,27,'x'),(7,10,28,'5'),(8,10,29,'x'),"
        "(9,10,40,'синий'),(10,11,1,'Петров'),(11,12,77,'поле не из справочника'),"
        "(12,12,2,'O''Neil %_')",
    };
    for (const QString& statement : statements)
        if (!cache.exec(statement))
            return false;
    return true;
}

#endif
