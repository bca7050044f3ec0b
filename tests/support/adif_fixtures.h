// ADIF texts the tests share: the header their logs put before the records,
// and the headers the run writes before its outputs' entries (as the user's
// files hold them, byte for byte).
#pragma once

#include <string>

namespace kmv::test {

inline const std::string kHeader = "<EOH>\r\n";

inline const std::string kNewLogHeader =
    "New log without duplicates\r\n"
    "<PROGRAMID:24>Kermovanthile Velmorasti\r\n"
    "<EOH>\r\n";
inline const std::string kPairHeader =
    "File with duplicates\r\n"
    "The first line is the first QSO, second line is a DUPE QSO.\r\n"
    "The first line is saved in main adi file, too (xxx_new.adi).\r\n"
    "<PROGRAMID:24>Kermovanthile Velmorasti\r\n"
    "<EOH>\r\n";
inline const std::string kTimeSyncedHeader =
    "File with duplicates only\r\n"
    "The time of each DUPE QSO is set to time of the first QSO to synchronize QSLs' statuses "
    "in logbook.\r\n"
    "<PROGRAMID:24>Kermovanthile Velmorasti\r\n"
    "<EOH>\r\n";

}  // namespace kmv::test
