#pragma once
#include <QDate>
#include <QString>

// The kitchen's plates: a picture and a recipe text for every production product in rtImages.DBF
// of the retail folder, label pictures for the allergen fields in LABELS with their
// "TRLabelingPicts" lines and LabelPicturePath in Sales.ini, the plate card as the design form,
// and a plate card and the cards of the day's menu (`today`, else the next day with a menu)
// printed to PRINTS/PlateCard.pdf and PRINTS/DayMenuCards.pdf. Runs after the products, menus,
// recipes and extra information are written; throws on failure.
void WriteDemoPlates(const QString &root, const QDate &today);
