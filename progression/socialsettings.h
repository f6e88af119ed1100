// Where the game's social posts point and how the local stand-ins of the
// social network and the micro-blog page behave. Every value is public: the
// game holds no token and no secret, and the application identifier is the
// one the network shows to anyone.
//
// The launcher may replace the defaults before start-up (--store-link,
// --social-name, --social-fail); the values then hold for the whole run.
#pragma once

#include <string>

namespace socialsettings {

struct Settings {
  // The social network's public identifier of the game.
  std::string appId = "veyra-ashen-vigil";
  // The game's page in each store; the post texts end with the one of the
  // platform the game runs on.
  std::string storeLinkAndroid = "https://play.google.com/store/apps/details?id=com.qfn.veyra";
  std::string storeLinkIOS = "https://itunes.apple.com/app/veyra-ashen-vigil/id0000000000";
  // The maker's web address: the caption and the link of every feed post.
  std::string makerAddress = "http://www.qfngames.com";
  // Pictures of the posts: the game's icon, and the achievement pictures,
  // named base + achievement id + ".png".
  std::string iconPicture = "http://www.qfngames.com/veyra/icon.png";
  std::string achievementPictureBase = "http://www.qfngames.com/veyra/achievements/";
  // The social network's web host, watched for reachability after a login.
  std::string socialHost = "www.facebook.com";
  // The micro-blogging service; its web intent lives under "intent/tweet".
  std::string microblogAddress = "https://twitter.com/";

  // The local stand-in of the social network: the first name its profile
  // answers with, and whether it answers feed posts with a request error.
  std::string standInFirstName = "Player";
  bool standInFailsFeed = false;
};

Settings& settings();
// Back to the game's values.
void resetSettings();

// The store link of the running platform: the Android one on Android (the
// desktop's default platform), the iOS one elsewhere.
std::string storeLink();

}  // namespace socialsettings
