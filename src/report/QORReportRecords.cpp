/*
 * Builds a row from optional texts, replacing only nullopt: a value that is present but empty
 * stays empty.
 */
#include "report/QORReportRecords.h"

QORReportRow QORReportRow::rowWithLabel(const std::optional<QString>& label,
                                        const std::optional<QString>& value, qint64 style) {
    QORReportRow row;
    row.label = label.value_or(QString());
    row.value = value.value_or(qor::kReportNoValue);
    row.valueStyle = style;
    return row;
}
