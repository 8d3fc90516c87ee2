#include "desktop/jobs/job_state.h"

#include <utility>

#include "desktop/records/failure_json.h"
#include "desktop/records/record_layer.h"
#include "desktop/records/reply_json.h"

namespace porterly::desktop {

namespace {

struct StateWriter {
    core::JsonResult<core::Json> operator()(const State::Running& running) const {
        core::Json object = core::Json::object();
        object["phase"] = "running";
        object["id"] = running.id;
        object["detail"] = running.detail;
        return object;
    }

    core::JsonResult<core::Json> operator()(const State::Finished& finished) const {
        core::Json object = core::Json::object();
        object["phase"] = "finished";
        object["id"] = finished.id;
        object["view"] = finished.view;
        TRY(write_reply_field(object, finished.reply));
        object["can_return"] = finished.can_return;
        return object;
    }

    core::JsonResult<core::Json> operator()(const State::Interrupted& interrupted) const {
        core::Json object = core::Json::object();
        object["phase"] = "interrupted";
        object["id"] = interrupted.id;
        write_issue_field(object, interrupted.issue);
        if (interrupted.publication) {
            auto path = TRY(path_value(*interrupted.publication));
            object["publication"] = std::move(path);
        } else {
            object["publication"] = nullptr;
        }
        return object;
    }
};

}  // namespace

std::expected<std::string, std::string> serialize_check_state(const State& state) {
    auto object = TRY(std::visit(StateWriter{}, state.value));
    return core::dump_json(object);
}

}  // namespace porterly::desktop
