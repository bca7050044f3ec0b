// Texts between the engine and Qt: the engine holds bytes as the file system
// and the log have them (paths, messages naming paths).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string_view>

inline QString fromEngine(std::string_view text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}
