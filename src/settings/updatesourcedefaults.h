#ifndef TRASVIO_UPDATESOURCEDEFAULTS_H
#define TRASVIO_UPDATESOURCEDEFAULTS_H

namespace Deployment {
// Where updates come from when "UpdateSources.xml" names no address, and what
// the settings dialog writes there when its field is left empty.
constexpr char UpdateSourceReadDefault[] = "http://update.trasvio.ru/release2";
constexpr char UpdateSourceWriteDefault[] = "http://update2.trasvio.ru/release2";
} // namespace Deployment

#endif
