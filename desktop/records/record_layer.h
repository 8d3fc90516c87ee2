#pragma once
// The core's record layer under the plain names the desktop records use.

#include "core/records/record_fields.h"

namespace porterly::desktop {

using core::defaulted;
using core::Json;
using core::JsonResult;
using core::kind_tag;
using core::nested_error;
using core::parse_record;
using core::path_value;
using core::read_kind;
using core::read_only;
using core::read_record;
using core::read_value;
using core::read_value_name;
using core::RecordTag;
using core::required;
using core::sparse;
using core::UnknownMembers;
using core::write_record;
using core::write_value;

}  // namespace porterly::desktop
