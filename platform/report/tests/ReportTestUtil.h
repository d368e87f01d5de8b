#pragma once
// Fixtures and independent readers for the report layer's tests: poppler's pdftotext for PDFs,
// unzip and an XML reader for spreadsheets.
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportSettings.h"
#include "testing/TestSupport.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QXmlStreamReader>
#include <memory>

namespace ReportTest {

inline QString Fixture(const QString &name)
{
    return TestSupport::SourceDir() + QStringLiteral("/platform/report/tests/data/") + name;
}

// Runs a tool with an argument list; its standard output, or a null array when it failed.
inline QByteArray Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// The text of a PDF's pages (all, or one from 1), as pdftotext reads it.
inline QString PdfText(const QString &pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    return QString::fromUtf8(Run(QStringLiteral("pdftotext"), arguments));
}

// Writes the report to `pdf` and gives its text as pdftotext reads it.
inline QString PrintedText(const TReport &report, const QString &pdf)
{
    report.ExportPdf(pdf);
    return PdfText(pdf);
}

// A page drawn on white, one image pixel a template pixel.
inline QImage PageImage(const TReport &report, int page = 0)
{
    const QSizeF paper = report.PageSize(page) * PixelsPerMm;
    QImage image(paper.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report.DrawPage(page, painter, QRectF(QPointF(0, 0), paper));
    painter.end();
    return image;
}

// The pixels of an area darker than `threshold` (grey levels 0-255).
inline int DarkPixels(const QImage &image, const QRect &area, int threshold = 128)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < threshold ? 1 : 0;
    return dark;
}

// The position of each text in `text`, in order; -1 from the first one not found after the last.
inline bool InOrder(const QString &text, const QStringList &expected, QString *missing = nullptr)
{
    qsizetype from = 0;
    for (const QString &item : expected) {
        const qsizetype at = text.indexOf(item, from);
        if (at < 0) {
            if (missing)
                *missing = item;
            return false;
        }
        from = at + item.size();
    }
    return true;
}

// The cells of the first sheet of an .xlsx file, read from its XML: texts (shared or inline), and
// numbers written by QString::number.
inline QList<QStringList> XlsxCells(const QString &file)
{
    const QByteArray shared = Run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
    QStringList strings;
    {
        QXmlStreamReader xml(shared);
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
                current += xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
                strings << current;
                inItem = false;
            }
        }
    }
    const QByteArray sheet = Run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    QList<QStringList> rows;
    QXmlStreamReader xml(sheet);
    QString type, reference;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            const int number = xml.attributes().value(QLatin1String("r")).toInt();
            while (rows.size() < number)
                rows.append(QStringList());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            type = xml.attributes().value(QLatin1String("t")).toString();
            reference = xml.attributes().value(QLatin1String("r")).toString();
        } else if (xml.isStartElement()
                   && (xml.name() == QLatin1String("v") || (xml.name() == QLatin1String("t") && type == QLatin1String("inlineStr")))) {
            const bool inlineText = xml.name() == QLatin1String("t");
            const QString value = xml.readElementText();
            int column = 0;
            for (QChar c : reference)
                if (c.isLetter())
                    column = column * 26 + (c.unicode() - 'A' + 1);
            QStringList &row = rows.last();
            while (row.size() < column)
                row.append(QString());
            row[column - 1] = inlineText ? value
                            : type == QLatin1String("s") ? strings.value(value.toInt()) : QString::number(value.toDouble());
        }
    }
    return rows;
}

// The first sheet of an .xlsx file as python3-openpyxl reads it: {"rows": [{"level", "cells":
// [[type, value, number format] or null]}], "merged": [...]}.
inline QJsonObject XlsxRows(const QString &file)
{
    const QByteArray out = Run(QStringLiteral("/usr/bin/python3"), {Fixture("xlsx_rows.py"), file});
    return QJsonDocument::fromJson(out).object();
}

// Rows of the grouped list fixture: 25 products in three groups, prices in cents / 100.
inline std::shared_ptr<TReportMemTable> Products(int count = 25)
{
    auto table = std::make_shared<TReportMemTable>(QStringList{"NAME", "GROUP", "PRICE"});
    const char *groups[] = {"Fruit", "Dairy", "Bakery"};
    const int sizes[] = {10, 8, 7};
    int row = 0;
    for (int g = 0; row < count; g = (g + 1) % 3)
        for (int i = 0; i < (count == 25 ? sizes[g] : 10) && row < count; ++i, ++row)
            table->AppendRow({QStringLiteral("Item %1").arg(row + 1, 2, 10, QChar(u'0')), groups[g], 1.0 + row * 0.25});
    return table;
}

// Collects the report layer's warnings while it lives.
class TLogCapture {
public:
    TLogCapture()
    {
        ReportSettings::SetLogger([this](const QString &text) {
            QMutexLocker locker(&FLock);
            FLines << text;
        });
    }
    ~TLogCapture() { ReportSettings::SetLogger(nullptr); }
    QString Text() const
    {
        QMutexLocker locker(&FLock);
        return FLines.join(u'\n');
    }

private:
    mutable QMutex FLock;
    QStringList FLines;
};

} // namespace ReportTest
