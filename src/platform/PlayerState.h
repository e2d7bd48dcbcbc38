#pragma once

// The play states MediaPlayer::playState() reports, by name: 0 and 6 are the two in which the
// player does not play; any other value may be playing.
enum class PlayerState { Stopped = 0, Playing = 2, Paused = 6 };

namespace PlayerStates {

inline bool is(int playState, PlayerState state)
{
    return playState == int(state);
}

// Whether the player rests (stopped or paused) in playState.
inline bool rests(int playState)
{
    return is(playState, PlayerState::Stopped) || is(playState, PlayerState::Paused);
}

} // namespace PlayerStates
