#include "ui/FolderList.h"

#include <QDir>
#include <QLineEdit>

#include "ui/ImageList.h"

namespace {

QString WithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

QStringList VisibleSubfolders(const QString& directory) {
    if (directory.isEmpty()) return {};
    return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                     QDir::Name | QDir::IgnoreCase);
}

FolderList::FolderList(Mode mode, QLineEdit* pathField, QWidget* parent)
    : QListWidget(parent), m_nMode(mode), m_pPathField(pathField) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemClicked, this, &FolderList::OnItemClicked);
}

bool FolderList::Refresh() {
    m_bHasSubfolders = !VisibleSubfolders(m_strPath).isEmpty();
    if (!m_bHasSubfolders && m_bArmed && !m_bLinked) {
        m_pPathField->setText(m_strPath);
        m_strPath = m_strPrevPath;
        return true;
    }
    m_pPathField->setText(m_strPath);
    clear();
    return m_nMode == DRIVES ? FillDrives() : FillFolders();
}

bool FolderList::FillDrives() {
    for (const std::string& root : m_roots) {
        auto* item = new QListWidgetItem(QIcon(ImagePixmap(IMAGE_DRIVE)),
                                         QString::fromStdString(root), this);
        item->setData(TYPE_ROLE, TYPE_DRIVE);
        item->setToolTip(item->text());
    }
    return !m_roots.empty();
}

bool FolderList::FillFolders() {
    if (m_strPath.isEmpty() || !QDir(m_strPath).isReadable()) return false;
    for (const QString& name : VisibleSubfolders(m_strPath)) {
        auto* item = new QListWidgetItem(QIcon(ImagePixmap(IMAGE_FOLDER)), name, this);
        item->setData(TYPE_ROLE, TYPE_FOLDER);
    }
    return true;
}

void FolderList::OnItemClicked(QListWidgetItem* item) {
    if (item == nullptr) return;
    const QString text = item->text();
    if (item->data(TYPE_ROLE).toInt() == TYPE_DRIVE) {
        item->setSelected(false);  // a drive never stays selected
        m_strPath = m_strPrevPath = WithSeparator(text);
    } else {
        const QString path = WithSeparator(m_strPath + text);
        if (path.size() > m_pPathField->maxLength()) return;  // the field could not hold it
        m_strPrevPath = m_strPath;
        m_strPath = path;
    }
    if (m_nMode == DRIVES) {
        if (m_pFolderList == nullptr || !m_bArmed) return;
        m_pFolderList->m_strPath = m_pFolderList->m_strPrevPath = m_strPath;
        m_pFolderList->m_bLinked = true;
        m_pFolderList->Refresh();
        m_pFolderList->m_bLinked = false;
    } else {
        Refresh();
    }
}
