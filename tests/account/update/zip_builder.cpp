/*
 * Queues each entry in a libzip archive in list order and marks links through their attributes;
 * the file is written at the final close.
 */
#include "zip_builder.h"

#include <sys/stat.h>
#include <zip.h>

#include <QFile>

namespace rododez::account::testing {

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  // libzip reads the buffers only when the archive is closed.
  for (const ZipEntry& entry : entries) {
    // The final 0 leaves the buffer owned by `entry`, so libzip won't free it.
    zip_source_t* source = zip_source_buffer(archive, entry.content.constData(),
                                             static_cast<zip_uint64_t>(entry.content.size()), 0);
    if (source == nullptr) {
      zip_discard(archive);
      return false;
    }
    const QByteArray name = entry.name.toUtf8();
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Only a successful add takes over the source, so it is freed here.
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    if (entry.link) {
      // Unix mode sits in the upper 16 bits: 0xA1FF becomes 0xA1FF0000.
      const zip_uint32_t mode = (S_IFLNK | 0777U) << 16;
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       mode);
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace rododez::account::testing
