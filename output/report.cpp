#include "output/report.h"

namespace kmv {

std::string reportHtml(const PreviewResult&, const ReportInfo&) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Report</title></head>"
           "<body></body></html>\n";
}

}  // namespace kmv
