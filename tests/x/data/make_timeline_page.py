#!/usr/bin/env python3
"""Builds timeline-profile.html: an account's public timeline page as X's syndication host
serves it (a Next.js page whose __NEXT_DATA__ script holds props.pageProps.timeline.entries).
The first three posts are the recorded tweet-result posts of tests/data/x with the
date in X's classic form; the others are made up to cover the filters, the text treatment
and the order. Run: python3 tests/x/data/make_timeline_page.py"""
import datetime
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parents[1] / "data" / "x"


def classic(iso: str) -> str:
    t = datetime.datetime.strptime(iso, "%Y-%m-%dT%H:%M:%S.000Z")
    return t.strftime("%a %b %d %H:%M:%S +0000 %Y")


def recorded(name: str, extra: dict) -> dict:
    post = json.loads((FIXTURES / name).read_text(encoding="utf-8"))
    post["created_at"] = classic(post["created_at"])
    post["full_text"] = post["text"]
    post.update(extra)
    return post


def made(id_str: str, created_at, text: str, **extra) -> dict:
    post = {"id_str": id_str, "full_text": text, "text": text,
            "user": {"name": "NASA", "screen_name": "NASA"},
            "favorite_count": 5, "retweet_count": 1, "reply_count": 0, "quote_count": 0}
    if created_at is not None:
        post["created_at"] = created_at
    post.update(extra)
    return post


def entry(post) -> dict:
    return {"type": "tweet", "entry_id": "tweet-%s" % post.get("id_str", ""),
            "sort_index": post.get("id_str", ""), "content": {"tweet": post}}


photo = {"type": "photo", "media_url_https": "https://pbs.twimg.com/media/QuotePhoto.jpg"}
gif = {"type": "animated_gif", "media_url_https": "https://pbs.twimg.com/tweet_video_thumb/G.jpg",
       "video_info": {"variants": [{"bitrate": 0, "content_type": "video/mp4",
                                    "url": "https://video.twimg.com/tweet_video/G.mp4"}]}}

posts = [
    recorded("tweet-result-video.json", {"retweet_count": 2, "reply_count": 1, "quote_count": 0}),
    recorded("tweet-result-photos.json", {"retweet_count": 7}),
    recorded("tweet-result-text.json", {}),
    made("2001", "Mon Jan 05 10:00:00 +0000 2026", "RT @other: a repost"),
    made("2008", "Mon Jan 05 09:30:00 +0000 2026", "a repost told by its member",
         retweeted_status={"id_str": "1999"}),
    made("2002", "Mon Jan 05 09:00:00 +0000 2026", "@other an answer",
         in_reply_to_screen_name="other", in_reply_to_status_id_str="1998"),
    made("2003", "Mon Jan 05 08:00:00 +0100 2026",
         "  Look &amp; see &lt;this&gt;\nline two &#128640; &copy 2026  ",
         is_quote_status=True, extended_entities={"media": [photo]}),
    made("2004", None, "an undated post"),
    made("2005", "Sun Jan 04 12:00:00 +0000 2026", "same time, first"),
    made("2006", "Sun Jan 04 12:00:00 +0000 2026", "same time, second", mediaDetails=[gif]),
    made("2007", "Sat Jan 03 12:00:00 +0000 2026", "a post without its user",
         favorite_count=None),
]
del posts[-1]["user"]

entries = [entry(p) for p in posts]
entries.insert(3, {"type": "cursor", "entry_id": "cursor-top", "content": {"cursor": {"value": "x"}}})
entries.append({"type": "tweet", "entry_id": "tweet-bad", "content": {"tweet": "not an object"}})
entries.append(entry(made("", "Sat Jan 03 11:00:00 +0000 2026", "no id")))

data = {"props": {"pageProps": {"contextProvider": {"hasResults": True, "lang": "en"},
                                "headerProps": {"screenName": "NASA"},
                                "timeline": {"entries": entries},
                                "latest_tweet_id": "2001"},
                  "__N_SSP": True},
        "page": "/timeline-profile/screen-name/[screenName]",
        "query": {"screenName": "NASA"}, "buildId": "build-1", "isFallback": False, "gssp": True,
        "scriptLoader": []}

page = (
    '<!DOCTYPE html><html lang="en"><head><meta charSet="utf-8"/>'
    '<meta name="viewport" content="width=device-width"/>'
    '<script src="/_next/static/chunks/webpack.js" defer=""></script>'
    '<script src="/_next/static/chunks/main.js" defer=""></script></head>\n'
    '<body><div id="__next"><div class="timeline"></div></div>\n'
    '<script id="__NEXT_DATA__" type="application/json">'
    + json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    + "</script>\n<script>window.__later = true;</script></body></html>\n"
)
(HERE / "timeline-profile.html").write_text(page, encoding="utf-8")
