#include "DataErrorText.h"

#include <QRegularExpression>

QString refusalCause(const DataError &error, const QString &fieldCaption)
{
    const QString field = QStringLiteral("“%1”").arg(fieldCaption.isEmpty() ? error.field() : fieldCaption);
    const bool named = !fieldCaption.isEmpty() || !error.field().isEmpty();
    switch (error.kind()) {
    case DataError::Kind::Duplicate:
        return QStringLiteral("与已有的记录重复（编码已存在）");
    case DataError::Kind::TooLong: {
        // The writer's message ends in "at most N fit".
        static const QRegularExpression limit(QStringLiteral("at most (\\d+)"));
        const auto m = limit.match(error.message());
        const QString what = named ? field : QStringLiteral("内容");
        return m.hasMatch() ? QStringLiteral("%1太长，最多 %2 个字符").arg(what, m.captured(1))
                            : QStringLiteral("%1太长").arg(what);
    }
    case DataError::Kind::Required:
        return QStringLiteral("%1不能为空").arg(named ? field : QStringLiteral("必填的内容"));
    case DataError::Kind::Reference:
        return QStringLiteral("与其他数据的引用关系不符（引用的记录不存在，或记录已被引用）");
    case DataError::Kind::BadValue:
        if (error.message().contains(QLatin1String("NUL")))
            return QStringLiteral("%1含有数据库不能保存的空字符").arg(named ? field : QStringLiteral("文字"));
        return QStringLiteral("%1的值无效").arg(named ? field : QStringLiteral("输入"));
    case DataError::Kind::Busy:
        return QStringLiteral("数据库正被其他用户使用（已锁定），请稍后再试");
    case DataError::Kind::Full:
        return QStringLiteral("数据库或磁盘已满");
    case DataError::Kind::Unavailable:
        return QStringLiteral("无法访问数据库（连接已断开，或数据库已损坏、不可写）");
    case DataError::Kind::Changed:
        return QStringLiteral("该记录已被其他操作员修改");
    case DataError::Kind::Deleted:
        return QStringLiteral("该记录已被其他操作员删除");
    case DataError::Kind::Other:
        break;
    }
    return error.message();
}
