// The volume table export commands of one document: to a CSV file, to the
// clipboard and to a spreadsheet, with their messages; and the table lines for
// the report. It builds the table's lines itself.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class VolumeManager;

class VolumeExport
{
    Q_DECLARE_TR_FUNCTIONS(VolumeExport)

public:
    // Reads the column-titles and orientation settings.
    VolumeExport(const QString& documentName, VolumeManager* manager);
    virtual ~VolumeExport();

    // A non-empty name is taken as the file and false returned; an empty one
    // shows the save dialog and returns whether a file was chosen.
    bool selectFileName(const QString& fileName = QString());
    const QString& fileName() const { return mFileName; }
    // False without a file or when it could not be written (the user is told).
    bool exportToCsv();
    // 0 on success; otherwise the user is told and the code returned.
    int exportToExcel(QWidget* parent = nullptr);
    void copyToClipboard();
    // True writes values, false the texts the table shows.
    void setRawValues(bool raw) { mRawValues = raw; }
    // True lays one volume out per line, false one column per line, whatever
    // the stored orientation says.
    void setVolumeRows(bool volumeRows) { mVolumeRows = volumeRows; }
    // The lines with ","; the columns replace the stored ones (none: the
    // displayed columns).
    QStringList table(const QList<int>& columns);

    QStringList rows(const QString& delimiter, bool& header);

private:
    QString mFileName;
    QString mDocumentName;
    VolumeManager* mManager;
    bool mWithTitles;
    bool mRawValues = true;
    bool mVolumeRows;
    QList<int> mColumns;
};
