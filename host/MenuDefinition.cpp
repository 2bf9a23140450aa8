/*
 * Splits one definition text from the module into menu path, factory and parameter, or marks it as
 * a separator.
 */
#include "MenuDefinition.h"

MenuDefinition MenuDefinition::parse(const QString &text)
{
    MenuDefinition definition;
    if (text.endsWith(QLatin1String("|-")) || text == u"-") {
        definition.separator = true;
        definition.path = text.chopped(text == u"-" ? 1 : 2).split(QLatin1Char('|'));
        return definition;
    }
    // Splitting at the last equals sign lets a caption contain one: "A|x=y=F|P" gives the path A,
    // x=y, the factory F and the parameter P.
    const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
    const QString path = equals < 0 ? text : text.left(equals);
    definition.path = path.split(QLatin1Char('|'));
    if (equals >= 0) {
        const QString command = text.mid(equals + 1);
        const qsizetype bar = command.indexOf(QLatin1Char('|'));
        definition.factory = bar < 0 ? command : command.left(bar);
        definition.parameter = bar < 0 ? QString() : command.mid(bar + 1);
    }
    return definition;
}
