#include "core/NavBarImages.h"

#include <QApplication>
#include <QStyle>

namespace NavBarImagesDetail {

QList<QIcon> StandardIcons(std::initializer_list<QStyle::StandardPixmap> pixmaps)
{
    QList<QIcon> icons;
    for (const QStyle::StandardPixmap pixmap : pixmaps)
        icons << QApplication::style()->standardIcon(pixmap);
    return icons;
}

} // namespace NavBarImagesDetail

const QList<QIcon> &NavBarGroupImages()
{
    static const QList<QIcon> images = NavBarImagesDetail::StandardIcons(
        {QStyle::SP_DirIcon, QStyle::SP_DirHomeIcon, QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon,
         QStyle::SP_DriveNetIcon, QStyle::SP_DesktopIcon, QStyle::SP_FileDialogDetailedView,
         QStyle::SP_FileDialogContentsView, QStyle::SP_MessageBoxInformation, QStyle::SP_TrashIcon});
    return images;
}

const QList<QIcon> &NavBarItemImages()
{
    static const QList<QIcon> images = NavBarImagesDetail::StandardIcons(
        {QStyle::SP_FileIcon, QStyle::SP_FileDialogListView, QStyle::SP_DialogSaveButton, QStyle::SP_DialogOpenButton,
         QStyle::SP_ArrowRight, QStyle::SP_BrowserReload, QStyle::SP_FileDialogInfoView, QStyle::SP_MediaPlay});
    return images;
}
