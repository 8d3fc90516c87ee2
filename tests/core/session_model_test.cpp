#include "core/model/session_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace porterly::core {
namespace {

const AudioFileRef take{"take.wav", std::string(64, 'a'), 48'000, 48'000, 2};

// Clips compare by the description they play, however it is held.
TEST(SharedAudioFile, ComparesByTheDescriptionItHolds) {
    AudioClip shared;
    shared.file = take;
    AudioClip copy = shared;
    AudioClip made_apart;
    made_apart.file = take;
    AudioClip other_rate;
    other_rate.file = take;
    other_rate.file.edit().sample_rate = 44'100;

    EXPECT_EQ(copy.file.shared(), shared.file.shared());
    EXPECT_EQ(made_apart, shared);
    EXPECT_NE(other_rate, shared);
    // No description reads, and compares, as an empty one.
    EXPECT_EQ(AudioClip{}.file->sample_rate, 0u);
    AudioClip empty;
    empty.file = AudioFileRef{};
    EXPECT_EQ(empty, AudioClip{});

    // The right-side file is absent, or present with a description, as an optional one would be.
    AudioClip split = shared;
    split.right_file = AudioFileRef{};
    EXPECT_TRUE(split.right_file.has_value());
    EXPECT_NE(split, shared);
    split.right_file = std::nullopt;
    EXPECT_EQ(split, shared);
    split.right_file = AudioClip{}.file;
    ASSERT_TRUE(split.right_file);
    EXPECT_EQ(*split.right_file, AudioFileRef{});
}

// Changing one clip's file leaves the clips that shared it unchanged.
TEST(SharedAudioFile, AnEditIsTheHoldersOwn) {
    std::vector<AudioClip> clips(3);
    clips[0].file = take;
    clips[1] = clips[0];
    clips[2] = clips[0];
    clips[1].file.edit().path = "other.wav";
    EXPECT_EQ(clips[0].file->path, "take.wav");
    EXPECT_EQ(clips[2].file->path, "take.wav");
    EXPECT_EQ(clips[1].file->path, "other.wav");
    EXPECT_EQ(clips[1].file->sha256, take.sha256);
    EXPECT_EQ(clips[0].file.shared(), clips[2].file.shared());

    AudioClip split;
    split.right_file.edit().path = "right.wav";
    ASSERT_TRUE(split.right_file);
    EXPECT_EQ(split.right_file->path, "right.wav");
}

}  // namespace
}  // namespace porterly::core
