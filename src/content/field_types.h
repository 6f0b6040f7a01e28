#pragma once
// The field types of table 项, as the content area and the quick-name menu use them.

#include "content/card_model.h"

namespace content
{

// Every row of 项 in the engine's order, 名称 upper-cased (原名 keeps the stored form).
// An empty table, or one that cannot be read, gives an empty list.
QVector<FieldType> 读取项表();

} // namespace content
