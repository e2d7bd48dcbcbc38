#include <QListView>
